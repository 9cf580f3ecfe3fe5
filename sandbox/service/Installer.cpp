#include "Installer.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <cstdio>

#include "service/UpdateManifest.h"

namespace {

// ERR_get_error takes the earliest queued OpenSSL error and removes it from the queue.
std::string OpenSslError(const char* what) {
    char text[256];
    ERR_error_string_n(ERR_get_error(), text, sizeof(text));
    return std::string(what) + ": " + text;
}

}  // namespace

bool Installer::Init(const std::string& keyPath, const std::string& version, size_t size,
                     std::string* error) {
    if (keyPath.empty()) {
        // Without a key file each run gets a new key, so clients need the new PublicKeyHex every
        // time.
        key_.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
        if (!key_) {
            *error = OpenSslError("cannot generate the signing key");
            return false;
        }
    } else {
        FILE* file = std::fopen(keyPath.c_str(), "r");
        if (file == nullptr) {
            *error = "cannot read the signing key " + keyPath;
            return false;
        }
        key_.reset(PEM_read_PrivateKey(file, nullptr, nullptr, nullptr));
        std::fclose(file);
        // A readable PEM key of any other type is refused.
        if (!key_ || EVP_PKEY_get_id(key_.get()) != EVP_PKEY_ED25519) {
            *error = "the signing key " + keyPath + " is not an Ed25519 private key";
            return false;
        }
    }

    unsigned char publicKey[32];
    size_t publicLength = sizeof(publicKey);
    // An Ed25519 public key is 32 bytes, which becomes 64 lowercase hex digits.
    if (EVP_PKEY_get_raw_public_key(key_.get(), publicKey, &publicLength) != 1 || publicLength != 32) {
        *error = OpenSslError("cannot read the public key");
        return false;
    }
    static const char kDigits[] = "0123456789abcdef";
    publicKeyHex_.clear();
    for (unsigned char b : publicKey) {
        publicKeyHex_ += kDigits[b >> 4];
        publicKeyHex_ += kDigits[b & 0x0f];
    }

    fileName_ = "QuelmiSetup-" + version + ".txt";
    bytes_ =
        "Quelmi sandbox: a stand-in for the installer of version " + version + ". It installs nothing.\n";
    size_t line = 0;
    // Each filler line is 21 bytes, and the text is then cut to exactly size; a size of 0 leaves
    // only the first sentence, and a size smaller than that sentence cuts into it.
    while (bytes_.size() < size) {
        char filler[64];
        int n = std::snprintf(filler, sizeof(filler), "filler line %08zu\n", line++);
        bytes_.append(filler, static_cast<size_t>(n));
    }
    if (bytes_.size() > size && size > 0) bytes_.resize(size);

    UpdateManifest::Manifest manifest;
    manifest.version = version;
    manifest.size = bytes_.size();
    manifest.sha256 = UpdateManifest::Sha256Hex(bytes_);
    const std::string signedText = UpdateManifest::SignedText(manifest);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned char signature[64];
    size_t signatureLength = sizeof(signature);
    // Ed25519 in OpenSSL signs in one shot with EVP_DigestSign and no separate digest, producing a
    // 64-byte signature.
    bool ok =
        ctx != nullptr && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_.get()) == 1 &&
        EVP_DigestSign(ctx, signature, &signatureLength,
                       reinterpret_cast<const unsigned char*>(signedText.data()), signedText.size()) == 1;
    EVP_MD_CTX_free(ctx);
    // An empty hash also counts as a failure.
    if (!ok || manifest.sha256.empty()) {
        *error = OpenSslError("cannot sign the installer's manifest");
        return false;
    }
    // The raw signature bytes go to FileText, which builds the text served next to the file.
    manifest_ = UpdateManifest::FileText(
        manifest, std::string(reinterpret_cast<const char*>(signature), signatureLength));
    return true;
}
