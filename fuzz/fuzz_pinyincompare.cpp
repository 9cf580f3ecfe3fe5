// libFuzzer harness for PinyinCompare: three texts of any bytes, each in a buffer
// of exactly its own length, must compare as a consistent order.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "pinyin/Pinyin.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

// A copy of the text in a heap block of exactly its size, so that reading past
// the end is caught.
struct Exact {
    explicit Exact(const std::string& s) : size(static_cast<int>(s.size())), bytes(new char[s.size()]) {
        std::memcpy(bytes.get(), s.data(), s.size());
    }
    int size;
    std::unique_ptr<char[]> bytes;
};

int Compare(const Exact& a, const Exact& b) {
    return PinyinCompare(a.size, a.bytes.get(), b.size, b.bytes.get());
}

int Sign(int v) {
    return (v > 0) - (v < 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider provider(data, size);
    const std::string s1 = provider.ConsumeRandomLengthString(256);
    const std::string s2 = provider.ConsumeRandomLengthString(256);
    const std::string s3 = provider.ConsumeRemainingBytesAsString();
    const Exact a(s1), b(s2), c(s3);

    Require(Compare(a, a) == 0);
    const int ab = Compare(a, b), bc = Compare(b, c), ac = Compare(a, c);
    Require(Sign(ab) == -Sign(Compare(b, a)));
    Require(Sign(bc) == -Sign(Compare(c, b)));
    Require(Sign(ac) == -Sign(Compare(c, a)));
    if (ab <= 0 && bc <= 0) Require(ac <= 0);
    if (ab >= 0 && bc >= 0) Require(ac >= 0);

    // A text sorts before itself followed by more text, when what follows starts a
    // character of its own.
    if (!s2.empty() && static_cast<unsigned char>(s2[0]) < 0x80) Require(Compare(a, Exact(s1 + s2)) < 0);
    return 0;
}
