#pragma once

#include <cstdint>

// One character of a UTF-8 run starting at p (p < end); advances p. Well-formed
// sequences decode as usual. A byte that does not start a complete, shortest-form
// sequence of a scalar value is a character of its own, valued kMalformedBase + byte
// (in the surrogate range, which no well-formed text holds).
constexpr uint32_t kMalformedBase = 0xDC00;

inline uint32_t DecodeUtf8(const unsigned char*& p, const unsigned char* end) {
    const uint32_t b = *p++;
    if (b < 0x80) return b;
    int extra;
    uint32_t cp, least;
    if ((b & 0xE0) == 0xC0) {
        extra = 1;
        cp = b & 0x1F;
        least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2;
        cp = b & 0x0F;
        least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        extra = 3;
        cp = b & 0x07;
        least = 0x10000;
    } else {
        return kMalformedBase + b;
    }
    if (end - p < extra) return kMalformedBase + b;
    for (int i = 0; i < extra; ++i) {
        if ((p[i] & 0xC0) != 0x80) return kMalformedBase + b;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kMalformedBase + b;
    p += extra;
    return cp;
}
