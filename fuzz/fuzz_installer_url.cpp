// libFuzzer harness: the installer address's file name and scheme, taken from the
// update reply's downUrl. The name is what follows the last "/" (the whole text
// without one) and never holds a "/"; the scheme is empty or lower case and
// stands before a ":" in the address.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "service/InstallerDownload.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

std::string Lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string url(reinterpret_cast<const char*>(data), size);
    const std::string name = InstallerDownload::FileNameOf(url);
    Require(name.find('/') == std::string::npos);
    const size_t slash = url.rfind('/');
    Require(name == (slash == std::string::npos ? url : url.substr(slash + 1)));

    const std::string scheme = InstallerDownload::SchemeOf(url);
    Require(scheme == Lower(scheme));
    if (!scheme.empty()) Require(Lower(url).find(scheme + ":") != std::string::npos);
    return 0;
}
