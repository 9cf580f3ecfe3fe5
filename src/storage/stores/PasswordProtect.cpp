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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "app/ErrorLog.h"
#include "stores/Keyring.h"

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

// Reads the key file: a regular file of this user's, for this user alone, of
// exactly 32 bytes. A key file that group or others may read (or write) is no
// secret any more: it is logged and removed, so a new key is made and the
// remembered passwords must be typed again.
bool ReadKey(const std::string& path, Key* key) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != static_cast<off_t>(kKeyLength)) {
        ::close(fd);
        errno = EINVAL;  // not a key this program wrote: leave it for the user to look at
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        ::close(fd);
        QUELMI_LOG(kModule, "password key not used: " + path + " belongs to another user");
        errno = EPERM;
        return false;
    }
    if ((st.st_mode & 077) != 0) {
        ::close(fd);
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        QUELMI_LOG(kModule, "password key not used: " + path + " was open to other users (mode " + mode +
                                "); removed, remembered passwords must be typed again");
        if (::unlink(path.c_str()) != 0) return false;
        errno = ENOENT;
        return false;
    }
    const bool ok = ReadAll(fd, key->bytes.data(), kKeyLength);
    ::close(fd);
    if (!ok) errno = EINVAL;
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

// The per-user key file, created on first use. Failures are logged and give false.
bool LoadFileKey(Key* key) {
    const std::string path = KeyPath();
    if (ReadKey(path, key)) return true;
    if (errno == ENOENT && CreateKey(path, key)) return true;
    QUELMI_LOG(kModule, "password key unavailable: " + path + ": " + std::strerror(errno));
    return false;
}

constexpr int kKeyringMs = 5000;

std::string ToHex(const Key& key) {
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : key.bytes) {
        text += kHex[c >> 4];
        text += kHex[c & 0x0F];
    }
    return text;
}

bool FromHex(const std::string& text, Key* key) {
    if (text.size() != kKeyLength * 2) return false;
    for (size_t i = 0; i < kKeyLength; ++i) {
        const std::string pair = text.substr(i * 2, 2);
        char* end = nullptr;
        const unsigned long value = std::strtoul(pair.c_str(), &end, 16);
        if (end != pair.c_str() + 2) return false;
        key->bytes[i] = static_cast<unsigned char>(value);
    }
    return true;
}

// What the keyring gave this process: asked once, since every question may block.
struct KeyringState {
    std::mutex mutex;
    KeyStore store = KeyStore::Automatic;
    bool asked = false;
    bool available = false;
    bool hasKey = false;
    Key key;
};

KeyringState& TheKeyring() {
    static KeyringState state;
    return state;
}

// The key kept in the desktop's keyring, made (or moved there from the key file)
// on first use; false when no keyring is to be used. Called with the state locked.
bool LoadKeyringKey(KeyringState& k, bool create, Key* key) {
    if (k.store == KeyStore::FileOnly) return false;
    if (!k.asked) {
        k.asked = true;
        std::string why;
        k.available = Keyring::Running(kKeyringMs, &why);
        if (k.available) {
            std::string text;
            switch (Keyring::Lookup(&text, kKeyringMs, &why)) {
                case Keyring::Result::Found:
                    k.hasKey = FromHex(text, &k.key);
                    OPENSSL_cleanse(text.data(), text.size());
                    if (!k.hasKey) QUELMI_LOG(kModule, "password key in the keyring is damaged");
                    break;
                case Keyring::Result::Missing:
                    break;
                case Keyring::Result::Unavailable:
                    QUELMI_LOG(kModule, why + "; the key file is used");
                    k.available = false;
                    break;
            }
        }
    }
    if (!k.available) return false;
    const std::string path = KeyPath();
    if (!k.hasKey) {
        // First use with a keyring: an existing key file moves into it (the passwords
        // it protects keep working); otherwise a new key is made there.
        Key fileKey;
        const bool fromFile = ::access(path.c_str(), F_OK) == 0 && ReadKey(path, &fileKey);
        if (!fromFile && !create) return false;
        if (!fromFile && RAND_bytes(fileKey.bytes.data(), static_cast<int>(kKeyLength)) != 1) return false;
        std::string why;
        std::string text = ToHex(fileKey);
        const bool stored = Keyring::Store(text, kKeyringMs, &why);
        OPENSSL_cleanse(text.data(), text.size());
        if (!stored) {
            QUELMI_LOG(kModule, why + "; the key file is used");
            k.available = false;
            return false;
        }
        k.key.bytes = fileKey.bytes;
        k.hasKey = true;
        if (fromFile) {
            if (::unlink(path.c_str()) == 0) {
                QUELMI_LOG(kModule, "password key moved into the keyring: " + path + " removed");
            } else {
                QUELMI_LOG(kModule, "password key moved into the keyring, but " + path +
                                        " cannot be removed: " + std::strerror(errno));
            }
        }
    }
    key->bytes = k.key.bytes;
    return true;
}

// The key to protect with: the keyring's where one runs, else the key file's.
bool LoadKey(Key* key) {
    KeyringState& k = TheKeyring();
    std::lock_guard<std::mutex> lock(k.mutex);
    if (LoadKeyringKey(k, true, key)) return true;
    return LoadFileKey(key);
}

// The keys a stored password may have been protected with: the keyring's and a
// key file still beside it (written while no keyring answered).
int LoadKeysToTry(Key* keys) {
    KeyringState& k = TheKeyring();
    std::lock_guard<std::mutex> lock(k.mutex);
    int count = 0;
    if (LoadKeyringKey(k, false, &keys[0])) {
        count = 1;
        const std::string path = KeyPath();
        if (::access(path.c_str(), F_OK) == 0 && ReadKey(path, &keys[1])) count = 2;
        return count;
    }
    if (k.available) return 0;  // the keyring holds no key: nothing was protected yet
    return LoadFileKey(&keys[0]) ? 1 : 0;
}

bool Decrypt(const Key& key, const unsigned char* nonce, const unsigned char* cipher, size_t cipherLength,
             const unsigned char* tag, std::string* plain) {
    plain->assign(cipherLength, '\0');
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int len = 0;
    bool ok =
        ctx != nullptr &&
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce) == 1 &&
        EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(kPrefix),
                          static_cast<int>(kPrefixLength)) == 1 &&
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain->data()), &len, cipher,
                          static_cast<int>(cipherLength)) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagLength),
                            const_cast<unsigned char*>(tag)) == 1 &&
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain->data()) + len, &len) == 1;
    if (!ok) OPENSSL_cleanse(plain->data(), plain->size());
    return ok;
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
    Key keys[2];
    const int count = LoadKeysToTry(keys);
    if (count == 0) return {};

    const auto* nonce = reinterpret_cast<const unsigned char*>(decoded.decoded.constData());
    const size_t cipherLength = static_cast<size_t>(decoded.decoded.size()) - kNonceLength - kTagLength;
    const unsigned char* cipher = nonce + kNonceLength;
    const unsigned char* tag = cipher + cipherLength;
    std::string plain;
    for (int i = 0; i < count; ++i) {
        if (Decrypt(keys[i], nonce, cipher, cipherLength, tag, &plain)) return plain;
    }
    // A wrong key (the key was replaced) or a changed value: the password must be
    // typed again.
    QUELMI_LOG(kModule, "stored password cannot be decrypted");
    return {};
}

void SetKeyStore(KeyStore store) {
    KeyringState& k = TheKeyring();
    std::lock_guard<std::mutex> lock(k.mutex);
    k.store = store;
    k.asked = false;
    k.available = false;
    k.hasKey = false;
}

}  // namespace PasswordProtect
