/*
 * Implements the RC4 stream cipher and hex conversions for its output. Rc4Hex enciphers text and
 * writes it as upper-case hex, and HexToBytes reads hex of either case back into bytes. Applying
 * Rc4Apply again with the same key restores the text.
 */
#include "service/Rc4Hex.h"

#include <array>
#include <cstdint>
#include <utility>

std::string Rc4Apply(std::string_view key, std::string_view bytes) {
    // An empty key returns the bytes unchanged; it also keeps the key index below from taking a
    // modulo by zero.
    if (key.empty()) return std::string(bytes);
    std::array<uint8_t, 256> s;
    for (int i = 0; i < 256; ++i) s[i] = static_cast<uint8_t>(i);
    uint8_t j = 0;
    for (int i = 0; i < 256; ++i) {
        // The key bytes are reused in a cycle. For example, with a 5-byte key, step 7 uses key[2].
        j = static_cast<uint8_t>(j + s[i] + static_cast<uint8_t>(key[i % key.size()]));
        std::swap(s[i], s[j]);
    }
    std::string out(bytes);
    uint8_t i = 0;
    j = 0;
    for (char& c : out) {
        i = static_cast<uint8_t>(i + 1);
        j = static_cast<uint8_t>(j + s[i]);
        std::swap(s[i], s[j]);
        // Each output byte is the input byte XORed with the next keystream byte, so enciphering
        // and deciphering are the same operation.
        c = static_cast<char>(static_cast<uint8_t>(c) ^ s[static_cast<uint8_t>(s[i] + s[j])]);
    }
    return out;
}

std::string Rc4Hex(std::string_view key, std::string_view text) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string cipher = Rc4Apply(key, text);
    std::string hex;
    hex.reserve(cipher.size() * 2);
    for (char c : cipher) {
        uint8_t b = static_cast<uint8_t>(c);
        hex += kDigits[b >> 4];
        hex += kDigits[b & 0x0f];
    }
    return hex;
}

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool HexToBytes(std::string_view hex, std::string* bytes) {
    // Odd-length hex is rejected. *bytes is written only after every pair has parsed, so on false
    // it is left unchanged.
    if (hex.size() % 2 != 0) return false;
    std::string out;
    out.reserve(hex.size() / 2);
    for (size_t k = 0; k < hex.size(); k += 2) {
        int hi = HexValue(hex[k]);
        int lo = HexValue(hex[k + 1]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>((hi << 4) | lo);
    }
    *bytes = std::move(out);
    return true;
}
