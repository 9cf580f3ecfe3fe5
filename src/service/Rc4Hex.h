#pragma once

#include <string>
#include <string_view>

// The RC4 stream cipher applied to the bytes (encryption and decryption are the
// same operation). An empty key leaves the bytes unchanged.
std::string Rc4Apply(std::string_view key, std::string_view bytes);

// RC4 of the text under the key, each ciphertext byte written as two upper-case
// hexadecimal digits. An empty text gives the empty result.
std::string Rc4Hex(std::string_view key, std::string_view text);

// The bytes written by hexadecimal digits (either case); false on an odd length
// or a character that is not a hexadecimal digit.
bool HexToBytes(std::string_view hex, std::string* bytes);
