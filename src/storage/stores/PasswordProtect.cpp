#include "stores/PasswordProtect.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/ErrorLog.h"

namespace PasswordProtect {

namespace {

const char kModule[] = "PasswordProtect";
const char kPrefix[] = "$qp1$";
constexpr size_t kPrefixLength = sizeof(kPrefix) - 1;
constexpr size_t kKeyLength = 32;
constexpr size_t kNonceLength = 12;
constexpr size_t kTagLength = 16;

// The key, wiped from memory when it goes out of scope.
struct Key {
    std::array<unsigned char, kKeyLength> bytes{};
    ~Key() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

std::string ConfigDir() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // Relative values are to be ignored, as if the variable were not set.
    if (xdg != nullptr && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.config";
}

bool ReadAll(int fd, unsigned char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool WriteAll(int fd, const unsigned char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Reads the key file: a regular file of exactly 32 bytes.
bool ReadKey(const std::string& path, Key* key) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == static_cast<off_t>(kKeyLength) &&
              ReadAll(fd, key->bytes.data(), kKeyLength);
    ::close(fd);
    if (!ok) errno = EINVAL;  // not a key this program wrote: leave it for the user to look at
    return ok;
}

// Creates a new random key file, readable by its owner only. The key is written
// to a private temporary file that is then linked into place, so that two
// programs starting together never see a half-written key: the loser of the
// race reads the winner's key.
bool CreateKey(const std::string& path, Key* key) {
    const std::string dir = path.substr(0, path.rfind('/'));
    ::mkdir(dir.substr(0, dir.rfind('/')).c_str(), 0700);
    ::mkdir(dir.c_str(), 0700);
    if (RAND_bytes(key->bytes.data(), static_cast<int>(kKeyLength)) != 1) return false;
    std::string temp = path + ".XXXXXX";
    int fd = ::mkstemp(temp.data());  // mode 0600
    if (fd < 0) return false;
    bool written = WriteAll(fd, key->bytes.data(), kKeyLength) && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    bool linked = written && ::link(temp.c_str(), path.c_str()) == 0;
    int error = errno;
    ::unlink(temp.c_str());
    if (linked) return true;
    if (written && error == EEXIST) return ReadKey(path, key);
    errno = error;
    return false;
}

// The per-user key, created on first use. Failures are logged and give false.
bool LoadKey(Key* key) {
    const std::string path = KeyPath();
    if (ReadKey(path, key)) return true;
    if (errno == ENOENT && CreateKey(path, key)) return true;
    QUELMI_LOG(kModule, "password key unavailable: " + path + ": " + std::strerror(errno));
    return false;
}

}  // namespace

std::string KeyPath() {
    return ConfigDir() + "/Quelmi/login.key";
}

bool IsProtected(const std::string& stored) {
    return stored.compare(0, kPrefixLength, kPrefix) == 0;
}

std::string Protect(const std::string& plain) {
    if (plain.empty()) return {};
    Key key;
    if (!LoadKey(&key)) return {};  // never fall back to storing the password in the clear

    std::string blob(kNonceLength + plain.size() + kTagLength, '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(blob.data());
    unsigned char* cipher = nonce + kNonceLength;
    unsigned char* tag = cipher + plain.size();
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int len = 0;
    bool ok = ctx != nullptr && RAND_bytes(nonce, static_cast<int>(kNonceLength)) == 1 &&
              EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce) == 1 &&
              EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(kPrefix),
                                static_cast<int>(kPrefixLength)) == 1 &&
              EVP_EncryptUpdate(ctx.get(), cipher, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                                static_cast<int>(plain.size())) == 1 &&
              EVP_EncryptFinal_ex(ctx.get(), cipher + len, &len) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagLength), tag) == 1;
    if (!ok) {
        QUELMI_LOG(kModule, "password encryption failed");
        return {};
    }
    return kPrefix + QByteArray(blob.data(), static_cast<qsizetype>(blob.size())).toBase64().toStdString();
}

std::string Unprotect(const std::string& stored) {
    if (!IsProtected(stored)) return stored;  // a row written before protection existed

    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        QByteArray::fromRawData(stored.data() + kPrefixLength,
                                static_cast<qsizetype>(stored.size() - kPrefixLength)),
        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || static_cast<size_t>(decoded.decoded.size()) < kNonceLength + kTagLength) {
        QUELMI_LOG(kModule, "stored password is damaged");
        return {};
    }
    Key key;
    if (!LoadKey(&key)) return {};

    const auto* nonce = reinterpret_cast<const unsigned char*>(decoded.decoded.constData());
    const size_t cipherLength = static_cast<size_t>(decoded.decoded.size()) - kNonceLength - kTagLength;
    const unsigned char* cipher = nonce + kNonceLength;
    const unsigned char* tag = cipher + cipherLength;
    std::string plain(cipherLength, '\0');
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int len = 0;
    bool ok = ctx != nullptr &&
              EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce) == 1 &&
              EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(kPrefix),
                                static_cast<int>(kPrefixLength)) == 1 &&
              EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len, cipher,
                                static_cast<int>(cipherLength)) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagLength),
                                  const_cast<unsigned char*>(tag)) == 1 &&
              EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + len, &len) == 1;
    if (!ok) {
        // A wrong key (the key file was replaced) or a changed value: the password
        // must be typed again.
        OPENSSL_cleanse(plain.data(), plain.size());
        QUELMI_LOG(kModule, "stored password cannot be decrypted");
        return {};
    }
    return plain;
}

}  // namespace PasswordProtect
