#pragma once

#include <string>
#include <string_view>

// The MD5 digest (RFC 1321) of the bytes, as 32 lower-case hexadecimal digits.
std::string Md5Hex(std::string_view bytes);

// The request signature: Md5Hex of the identifying value directly followed by the key.
std::string SignValue(std::string_view value, std::string_view signKey);
