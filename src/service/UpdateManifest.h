#pragma once

#include <cstdint>
#include <string>

// The signed manifest of an installer, served at the installer's address + ".sig".
// It binds the version the service offers to one file, so an older release, validly
// signed when it was published, cannot be offered as a newer one.
//
// Format: ASCII, exactly five lines, each ending in one LF, in this order:
//
//   Quelmi-Update-Manifest: 1
//   version: <the release's version, 1 to 64 printable ASCII characters, no space>
//   size: <the installer's size in bytes, decimal, no leading zero>
//   sha256: <the SHA-256 of the installer, 64 lower-case hex digits>
//   signature: <128 lower-case hex digits>
//
// The signature is the publisher's Ed25519 signature over the first four lines,
// byte for byte, their LFs included. Anything else (other lines, other spellings,
// CRLF, text after the last line) is malformed.
namespace UpdateManifest {

struct Manifest {
    std::string version;
    std::uint64_t size = 0;
    std::string sha256;  // 64 lower-case hex digits
};

// What the client expects of the file it is about to open.
struct Expectation {
    std::string publisherKey;    // 64 hex digits
    std::string offeredVersion;  // the version the update reply offered
    std::string runningVersion;  // the program's own version
};

// The signed part (the first four lines) for `manifest`.
std::string SignedText(const Manifest& manifest);
// The whole manifest file: the signed part and the line carrying `signature` (64 raw bytes).
std::string FileText(const Manifest& manifest, const std::string& signature);

// Splits a manifest file into its fields, the signed part and the raw signature.
// False, with the reason in `error`, for anything but the format above.
bool Parse(const std::string& text, Manifest* manifest, std::string* signedText, std::string* signature,
           std::string* error);

// Parses `text`, checks its signature under the publisher key, that its version
// is the offered one and that it is newer than the running one (the version rule
// of the update check). False, with the reason, otherwise.
bool Verify(const std::string& text, const Expectation& expectation, Manifest* manifest, std::string* reason);

// True when the file at `path` has the manifest's size and SHA-256.
bool MatchesFile(const Manifest& manifest, const std::string& path, std::string* reason);

// Verify and MatchesFile together: true only for the file the publisher signed as
// the offered, newer version.
bool CheckInstaller(const std::string& text, const std::string& path, const Expectation& expectation,
                    std::string* reason);

// The SHA-256 of `bytes` as 64 lower-case hex digits.
std::string Sha256Hex(const std::string& bytes);

}  // namespace UpdateManifest
