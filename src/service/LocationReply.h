#pragma once

#include <string>
#include <string_view>

#include "service/ServiceTypes.h"

// Reading the reply of the mobile-number location service. The reply is not
// parsed as a whole: each value is found by a plain text search for its key.
namespace LocationReply {

// The value of key K: it starts 3 characters after the first occurrence of K
// (past the key's closing quote, the colon and the value's opening quote) and ends
// before the next double quote. Empty when K does not occur, the reply ends
// before the value starts, or the value has no closing quote.
std::string FindValue(std::string_view reply, std::string_view key);

// Decodes a value written as \uXXXX escapes (one UTF-16 code unit each) to UTF-8.
// Surrogate pairs are joined; a lone surrogate becomes U+FFFD; other printable
// ASCII characters pass through, anything else is dropped.
std::string DecodeEscapes(std::string_view value);

// The displayed city: the six doubled names ("北京北京" and so on) collapse to one.
std::string CollapseDoubledCity(const std::string& city);

// Fills `info` from a reply whose queryresult is "true" (any letter case) and
// returns true; otherwise leaves `info` unchanged and returns false.
bool Read(std::string_view reply, LocationInfo& info);

}  // namespace LocationReply
