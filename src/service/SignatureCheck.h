#pragma once

#include <string>

// The publisher's Ed25519 signatures (64 raw bytes), checked against the
// publisher's public key given as 64 hex digits. An installer is checked through
// its signed manifest (UpdateManifest).
namespace SignatureCheck {

// True when the text can be a publisher key at all: 64 hex digits.
bool IsPublisherKey(const std::string& publicKeyHex);

// True when `signature` verifies `data` under the key. False, with a reason in
// `error`, for a malformed key or signature or a signature that does not match.
bool VerifyBytes(const std::string& data, const std::string& signature, const std::string& publicKeyHex,
                 std::string* error = nullptr);

}  // namespace SignatureCheck
