/*
 * Builds, parses and checks the signed update manifest, and compares an installer on disk with it.
 * Parse walks the five lines in order with TakeLine, validates each value and cuts out the first
 * four lines as the signed text. Verify adds the Ed25519 check, the offered-version match and the
 * newer-than-running rule. MatchesFile compares the opened file's size and SHA-256. CheckInstaller
 * runs Verify and then MatchesFile, while SignedText and FileText write the same format that Parse
 * reads.
 */
#include "service/UpdateManifest.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "service/SignatureCheck.h"
#include "service/UpdateCheck.h"

namespace UpdateManifest {
namespace {

constexpr char kMagic[] = "Quelmi-Update-Manifest: 1";
constexpr size_t kMaxVersion = 64;
constexpr size_t kSignatureBytes = 64;
// This is 2^53. At most 16 decimal digits cannot overflow 64 bits, so ParseSize applies this bound
// after the whole number is read.
constexpr std::uint64_t kMaxSize = std::uint64_t(1) << 53;
constexpr char kDigits[] = "0123456789abcdef";

// Lower-case hex, high nibble first: byte 0xA5 gives "a5". This is the spelling of the manifest's
// sha256 and signature lines and of the digest comparison in MatchesFile.
std::string Hex(const unsigned char* bytes, size_t length) {
    std::string hex;
    hex.reserve(2 * length);
    for (size_t i = 0; i < length; ++i) {
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 15];
    }
    return hex;
}

// Upper-case digits are refused, so "AB" does not parse.
int LowerHexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool IsLowerHex(const std::string& text, size_t digits) {
    if (text.size() != digits) return false;
    for (char c : text) {
        if (LowerHexValue(c) < 0) return false;
    }
    return true;
}

// Space, control bytes, DEL and bytes above 127 are refused, so a CR left by a CRLF line fails
// here.
bool IsVersion(const std::string& text) {
    if (text.empty() || text.size() > kMaxVersion) return false;
    for (char c : text) {
        if (c <= ' ' || c > '~') return false;
    }
    return true;
}

bool ParseSize(const std::string& text, std::uint64_t* size) {
    // At most 16 digits and no leading zero: "0" passes, while "007" and "-1" fail.
    if (text.empty() || text.size() > 16 || (text[0] == '0' && text.size() > 1)) return false;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + std::uint64_t(c - '0');
    }
    if (value > kMaxSize) return false;
    *size = value;
    return true;
}

// Takes the next LF-ended line of `text` from `at` if it starts with `name`; its value in `value`.
bool TakeLine(const std::string& text, size_t* at, const char* name, std::string* value) {
    const size_t end = text.find('\n', *at);
    // With no LF left, the line or the file is cut short.
    if (end == std::string::npos) return false;
    const size_t nameLength = std::strlen(name);
    // The value is everything between the name and the LF. A CR before the LF therefore stays in
    // the value, and the value's own check rejects it.
    if (text.compare(*at, nameLength, name) != 0 || *at + nameLength > end) return false;
    *value = text.substr(*at + nameLength, end - *at - nameLength);
    *at = end + 1;
    return true;
}

void SetReason(std::string* reason, const std::string& text) {
    if (reason != nullptr) *reason = text;
}

struct ContextDeleter {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

// std::to_string writes the size without leading zeros, which ParseSize requires.
std::string SignedText(const Manifest& manifest) {
    return std::string(kMagic) + "\nversion: " + manifest.version +
           "\nsize: " + std::to_string(manifest.size) + "\nsha256: " + manifest.sha256 + "\n";
}

// Only a 64-byte signature gives the 128 digits that Parse accepts.
std::string FileText(const Manifest& manifest, const std::string& signature) {
    return SignedText(manifest) +
           "signature: " + Hex(reinterpret_cast<const unsigned char*>(signature.data()), signature.size()) +
           "\n";
}

bool Parse(const std::string& text, Manifest* manifest, std::string* signedText, std::string* signature,
           std::string* error) {
    size_t at = 0;
    std::string magic, version, size, sha256, signatureHex;
    // The empty name makes the whole header line the value, which is compared in full.
    if (!TakeLine(text, &at, "", &magic) || magic != kMagic) {
        SetReason(error, "the manifest does not start with its header line");
        return false;
    }
    if (!TakeLine(text, &at, "version: ", &version) || !IsVersion(version)) {
        SetReason(error, "the manifest has no valid version line");
        return false;
    }
    Manifest parsed;
    if (!TakeLine(text, &at, "size: ", &size) || !ParseSize(size, &parsed.size)) {
        SetReason(error, "the manifest has no valid size line");
        return false;
    }
    if (!TakeLine(text, &at, "sha256: ", &sha256) || !IsLowerHex(sha256, 64)) {
        SetReason(error, "the manifest has no valid sha256 line");
        return false;
    }
    // The signed part ends right after the sha256 line's LF, so all four LFs are signed.
    const size_t signedEnd = at;
    if (!TakeLine(text, &at, "signature: ", &signatureHex) ||
        !IsLowerHex(signatureHex, 2 * kSignatureBytes)) {
        SetReason(error, "the manifest has no valid signature line");
        return false;
    }
    // Exactly one signature line must end the text, so a trailing blank line fails here.
    if (at != text.size()) {
        SetReason(error, "the manifest goes on after its signature line");
        return false;
    }
    parsed.version = version;
    parsed.sha256 = sha256;
    std::string raw;
    // Both digits were validated by IsLowerHex, so LowerHexValue cannot return -1 here.
    for (size_t i = 0; i < signatureHex.size(); i += 2)
        raw += char(LowerHexValue(signatureHex[i]) * 16 + LowerHexValue(signatureHex[i + 1]));
    // Outputs are written only on success, so on failure the caller's objects keep their values.
    if (manifest != nullptr) *manifest = parsed;
    if (signedText != nullptr) *signedText = text.substr(0, signedEnd);
    if (signature != nullptr) *signature = raw;
    return true;
}

bool Verify(const std::string& text, const Expectation& expectation, Manifest* manifest,
            std::string* reason) {
    Manifest parsed;
    std::string signedText, signature, error;
    if (!Parse(text, &parsed, &signedText, &signature, &error)) {
        SetReason(reason, error);
        return false;
    }
    // The signature is checked before the versions, so the version texts in a later reason come
    // from a manifest that verified.
    if (!SignatureCheck::VerifyBytes(signedText, signature, expectation.publisherKey, &error)) {
        SetReason(reason, error);
        return false;
    }
    if (parsed.version != expectation.offeredVersion) {
        SetReason(reason, "the signed version " + parsed.version + " is not the offered version " +
                              expectation.offeredVersion);
        return false;
    }
    if (!UpdateCheck::IsNewerVersion(parsed.version, expectation.runningVersion)) {
        SetReason(reason, "the signed version " + parsed.version + " is not newer than the running version " +
                              expectation.runningVersion);
        return false;
    }
    if (manifest != nullptr) *manifest = parsed;
    return true;
}

bool MatchesFile(const Manifest& manifest, const std::string& path, std::string* reason) {
    // O_NOFOLLOW refuses a symlink as the last path component. The fstat on the same descriptor
    // then describes the file that is read, and FdCloser closes that descriptor on every return.
    FdCloser file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
    struct stat info {};
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        SetReason(reason, "the file cannot be read");
        return false;
    }
    // A wrong size fails before any hashing.
    if (std::uint64_t(info.st_size) != manifest.size) {
        SetReason(reason, "the file has " + std::to_string(info.st_size) + " bytes, the manifest says " +
                              std::to_string(manifest.size));
        return false;
    }
    std::unique_ptr<EVP_MD_CTX, ContextDeleter> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
        SetReason(reason, "SHA-256 is not available");
        return false;
    }
    std::vector<char> buffer(64 * 1024);
    std::uint64_t total = 0;
    for (;;) {
        const ssize_t n = ::read(file.fd, buffer.data(), buffer.size());
        // A read interrupted by a signal is retried.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            SetReason(reason, std::string("the file cannot be read: ") + std::strerror(errno));
            return false;
        }
        if (n == 0) break;
        total += std::uint64_t(n);
        if (EVP_DigestUpdate(ctx.get(), buffer.data(), size_t(n)) != 1) {
            SetReason(reason, "SHA-256 failed");
            return false;
        }
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) {
        SetReason(reason, "SHA-256 failed");
        return false;
    }
    // The byte count is compared again because the file can change between fstat and the reads.
    if (total != manifest.size || Hex(digest, length) != manifest.sha256) {
        SetReason(reason, "the file's SHA-256 does not match the manifest");
        return false;
    }
    return true;
}

bool CheckInstaller(const std::string& text, const std::string& path, const Expectation& expectation,
                    std::string* reason) {
    Manifest manifest;
    // && stops at the first failure, so the file is not opened for a bad manifest, and reason
    // holds whichever check failed.
    return Verify(text, expectation, &manifest, reason) && MatchesFile(manifest, path, reason);
}

std::string Sha256Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Returns an empty string when the digest fails.
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
    return Hex(digest, length);
}

}  // namespace UpdateManifest
