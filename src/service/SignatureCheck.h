#pragma once

#include <string>

// The publisher check of a downloaded installer: an Ed25519 detached signature
// (64 raw bytes) over the whole file, against the publisher's public key given as
// 64 hex digits.
namespace SignatureCheck {

// True when the text can be a publisher key at all: 64 hex digits.
bool IsPublisherKey(const std::string& publicKeyHex);

// True when `signature` verifies `data` under the key. False, with a reason in
// `error`, for a malformed key or signature or a signature that does not match.
bool VerifyBytes(const std::string& data, const std::string& signature, const std::string& publicKeyHex,
                 std::string* error = nullptr);

// The same over the contents of the file at `path` (false when it cannot be read).
bool VerifyFile(const std::string& path, const std::string& signature, const std::string& publicKeyHex,
                std::string* error = nullptr);

}  // namespace SignatureCheck
