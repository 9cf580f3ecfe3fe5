// libFuzzer harness: the installer manifest fetched beside a downloaded installer.
// A text that parses is exactly the text the writer makes of its fields, and no
// text verifies under a key without the matching signature (the fuzzer cannot
// make an Ed25519 signature).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "service/UpdateManifest.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    UpdateManifest::Manifest manifest;
    std::string signedText, signature, error;
    if (UpdateManifest::Parse(text, &manifest, &signedText, &signature, &error)) {
        Require(UpdateManifest::FileText(manifest, signature) == text);
        Require(UpdateManifest::SignedText(manifest) == signedText);
    } else {
        Require(!error.empty());
    }
    // A valid public key (RFC 8032's second test key) standing in for the publisher's.
    const UpdateManifest::Expectation expected{
        "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", manifest.version, ""};
    Require(!UpdateManifest::Verify(text, expected, nullptr, &error));
    return 0;
}
