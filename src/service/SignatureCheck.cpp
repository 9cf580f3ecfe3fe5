/*
 * Verifies Ed25519 signatures through OpenSSL's EVP interface against a publisher key given as hex
 * text. VerifyBytes decodes the key, checks the signature's length, builds a raw public key and
 * runs a one-shot verification. Each failing stage leaves its own reason in the optional error
 * text. IsPublisherKey only tests the key text's shape, accepting the same digits that ParseKey
 * decodes.
 */
#include "service/SignatureCheck.h"

#include <openssl/evp.h>

#include <cctype>
#include <memory>

namespace SignatureCheck {
namespace {

// An Ed25519 public key is 32 raw bytes and a signature is 64.
constexpr size_t kKeyBytes = 32;
constexpr size_t kSignatureBytes = 64;

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes two digits per byte, high digit first, in either case: "0aFF" gives 0x0A, 0xFF. It
// returns false on a wrong length or on any non-hex digit, and then leaves the bytes decoded so
// far in key.
bool ParseKey(const std::string& hex, unsigned char* key) {
    if (hex.size() != 2 * kKeyBytes) return false;
    for (size_t i = 0; i < kKeyBytes; ++i) {
        int high = HexValue(hex[2 * i]);
        int low = HexValue(hex[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        key[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return true;
}

void SetError(std::string* error, const char* text) {
    if (error != nullptr) *error = text;
}

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextDeleter {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

}  // namespace

bool VerifyBytes(const std::string& data, const std::string& signature, const std::string& publicKeyHex,
                 std::string* error) {
    unsigned char raw[kKeyBytes];
    if (!ParseKey(publicKeyHex, raw)) {
        SetError(error, "the publisher key is not 64 hex digits");
        return false;
    }
    // The key is checked before the signature, so a bad key is the reported reason when both are
    // malformed.
    if (signature.size() != kSignatureBytes) {
        SetError(error, "the signature is not 64 bytes");
        return false;
    }
    std::unique_ptr<EVP_PKEY, KeyDeleter> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw, kKeyBytes));
    std::unique_ptr<EVP_MD_CTX, ContextDeleter> ctx(EVP_MD_CTX_new());
    // Ed25519 takes no separate digest, hence the null digest type. A failed key, a failed context
    // and a failed init share one reason.
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        SetError(error, "the publisher key cannot be used");
        return false;
    }
    const int rc =
        EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                         signature.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size());
    // Any result other than 1 fails, so both a mismatch and an engine error land here.
    if (rc != 1) {
        SetError(error, "the signature does not match the publisher key");
        return false;
    }
    return true;
}

}  // namespace SignatureCheck

// Only a shape test: it decodes nothing and does not show that OpenSSL can use the key.
bool SignatureCheck::IsPublisherKey(const std::string& publicKeyHex) {
    if (publicKeyHex.size() != 64) return false;
    for (char c : publicKeyHex) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}
