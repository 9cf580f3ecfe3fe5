// libFuzzer harness for GetPinyin and SpellName: any bytes in, plain ASCII out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pinyin/Pinyin.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

// Plain ASCII, and no longer than three bytes per input byte (six letters per
// double-byte character at most).
void CheckSpelling(const std::string& spelled, size_t inputSize) {
    Require(spelled.size() <= 3 * inputSize);
    for (char c : spelled) Require(static_cast<unsigned char>(c) < 0x80);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // libFuzzer's buffer holds exactly the input, so a read past its end is caught.
    const std::string_view exact(reinterpret_cast<const char*>(data), size);
    const std::string spelled = GetPinyin(exact);
    CheckSpelling(spelled, size);
    const std::string input(exact);

    // A line feed ends whatever character came before it, so the text spells as its
    // two halves do.
    const size_t cut = size == 0 ? 0 : data[0] % (size + 1);
    const std::string head = input.substr(0, cut), tail = input.substr(cut);
    Require(GetPinyin(head + "\n" + tail) == GetPinyin(head) + "\n" + GetPinyin(tail));

    // The same bytes taken as UTF-8.
    CheckSpelling(SpellName(input), 2 * size);
    return 0;
}
