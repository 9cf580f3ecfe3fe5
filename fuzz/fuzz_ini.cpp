// libFuzzer harness for the INI reader and writer: any text, section, key and
// value. Writing a key must read back, keep every other key, and be stable.
#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/IniFile.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::string FlipCase(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

bool HasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// Names and values a settings file can hold on one line and read back as written.
bool Representable(std::string_view section, std::string_view key, std::string_view value) {
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return false;
    if (section.find(']') != std::string_view::npos) return false;
    if (key.find('=') != std::string_view::npos) return false;
    std::string_view k = Trim(key);
    return k.empty() || k.front() != '[';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider provider(data, size);
    const std::string section = provider.ConsumeRandomLengthString(32);
    const std::string key = provider.ConsumeRandomLengthString(32);
    const std::string otherKey = provider.ConsumeRandomLengthString(32);
    const std::string value = provider.ConsumeRandomLengthString(400);
    const uint8_t shape = provider.ConsumeIntegral<uint8_t>();
    std::string text = provider.ConsumeRemainingBytesAsString();
    // Give the text lines that name the section and keys, in other letter cases and
    // with blanks, so that the interesting paths are found quickly.
    if (shape & 1) text = "[ " + FlipCase(section) + "]\r\n" + FlipCase(key) + " = old\r\n" + text;
    if (shape & 2) text += "\n[" + FlipCase(section) + "]\n" + FlipCase(otherKey) + "=other";
    if (shape & 4) text += "\r\n[" + section + "]\r\n" + key + "=third\r\n";

    bool found = true;
    const std::string read = IniFile::ReadFromText(text, section, key, &found);
    Require(read.size() <= IniFile::kMaxValueLength);
    Require(found || read.empty());

    const std::string written = IniFile::WriteToText(text, section, key, value);
    if (!Representable(section, key, value)) return 0;

    Require(IniFile::ReadFromText(written, section, key, &found) ==
            Trim(value).substr(0, IniFile::kMaxValueLength));
    Require(found);
    Require(IniFile::WriteToText(written, section, key, value) == written);

    // Another key of the same section keeps its value.
    bool sameKey = Trim(otherKey).size() == Trim(key).size();
    for (size_t i = 0; sameKey && i < Trim(key).size(); ++i)
        sameKey = std::tolower(static_cast<unsigned char>(Trim(key)[i])) ==
                  std::tolower(static_cast<unsigned char>(Trim(otherKey)[i]));
    if (!sameKey) {
        bool before = false, after = false;
        const std::string valueBefore = IniFile::ReadFromText(text, section, otherKey, &before);
        const std::string valueAfter = IniFile::ReadFromText(written, section, otherKey, &after);
        Require(before == after && valueBefore == valueAfter);
    }
    return 0;
}
