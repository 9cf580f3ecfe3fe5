#pragma once

#include <string>
#include <string_view>

// Conversions between the program's internal UTF-8 text and code page 936 (GBK),
// the encoding of the error log, of GetPinyin's input and of name byte limits.
namespace Gbk {

// UTF-8 to GBK. A character GBK cannot hold becomes "?"; invalid UTF-8 bytes
// become "?" one byte at a time.
std::string FromUtf8(std::string_view utf8);

// GBK to UTF-8. A byte sequence that is not valid GBK becomes U+FFFD per byte.
std::string ToUtf8(std::string_view gbk);

// Number of bytes the text takes in GBK (after the substitution above).
size_t ByteLength(std::string_view utf8);

}  // namespace Gbk
