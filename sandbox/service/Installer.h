#pragma once

#include <openssl/evp.h>

#include <memory>
#include <string>

// The installer the sandbox offers for download, and its publisher's Ed25519
// key. The file is a harmless text that stands in for a real installer; its
// signed manifest (version, size, SHA-256 and the Ed25519 signature over them, in
// the client's UpdateManifest format) is served at the file's address + ".sig".
class Installer {
public:
    // Uses the PEM private key in `keyPath`, or a fresh key when it is empty.
    bool Init(const std::string& keyPath, const std::string& version, size_t size, std::string* error);

    const std::string& FileName() const { return fileName_; }
    const std::string& Bytes() const { return bytes_; }
    const std::string& Manifest() const { return manifest_; }
    // The publisher key for the client's [update] publisherKey: 64 hex digits.
    const std::string& PublicKeyHex() const { return publicKeyHex_; }

private:
    struct KeyDeleter {
        void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    };
    std::unique_ptr<EVP_PKEY, KeyDeleter> key_;
    std::string fileName_;
    std::string bytes_;
    std::string manifest_;
    std::string publicKeyHex_;
};
