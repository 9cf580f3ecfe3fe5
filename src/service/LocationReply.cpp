#include "service/LocationReply.h"

#include <cstdint>

namespace LocationReply {

namespace {

// Returns -1 for any character that is not a hex digit, which makes EscapeAt reject the whole
// escape.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of an escape at `pos`, or -1 when there is none.
long EscapeAt(std::string_view text, size_t pos) {
    if (pos + 6 > text.size() || text[pos] != '\\' || text[pos + 1] != 'u') return -1;
    long unit = 0;
    for (size_t k = pos + 2; k < pos + 6; ++k) {
        int digit = HexDigit(text[k]);
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

// Picks a one- to four-byte UTF-8 form by the size of the code point. For example, 0x4E2D falls in
// the three-byte branch and is written as E4 B8 AD.
void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

const char* const kDoubledCities[][2] = {
    {"北京北京", "北京"}, {"上海上海", "上海"}, {"天津天津", "天津"},
    {"重庆重庆", "重庆"}, {"香港香港", "香港"}, {"澳门澳门", "澳门"},
};

}  // namespace

std::string FindValue(std::string_view reply, std::string_view key) {
    if (key.empty()) return std::string();
    size_t at = reply.find(key);
    if (at == std::string_view::npos) return std::string();
    // For the reply "city":"abc", the key starts at index 1, so start is 1 + 4 + 3 = 8 and the
    // next quote is at 11, which gives "abc".
    size_t start = at + key.size() + 3;
    if (start > reply.size()) return std::string();
    size_t end = reply.find('"', start);
    if (end == std::string_view::npos) return std::string();
    return std::string(reply.substr(start, end - start));
}

std::string DecodeEscapes(std::string_view value) {
    std::string out;
    size_t pos = 0;
    while (pos < value.size()) {
        long unit = EscapeAt(value, pos);
        if (unit < 0) {
            char c = value[pos++];
            // Control characters and any byte outside printable ASCII, such as raw UTF-8, are
            // dropped rather than copied.
            if (c >= 0x20 && c < 0x7F) out += c;
            continue;
        }
        pos += 6;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            long low = EscapeAt(value, pos);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                pos += 6;
                AppendUtf8(out, 0x10000 + ((static_cast<uint32_t>(unit) - 0xD800) << 10) +
                                    (static_cast<uint32_t>(low) - 0xDC00));
            } else {
                // The escape after the lone high surrogate is not consumed here, so the next pass
                // of the loop decodes it on its own.
                AppendUtf8(out, 0xFFFD);
            }
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            AppendUtf8(out, 0xFFFD);
        } else if (unit != 0) {
            AppendUtf8(out, static_cast<uint32_t>(unit));
        }
    }
    return out;
}

std::string CollapseDoubledCity(const std::string& city) {
    for (const auto& pair : kDoubledCities) {
        // Only an exact match of the whole name collapses; any other city is returned unchanged.
        if (city == pair[0]) return pair[1];
    }
    return city;
}

bool Read(std::string_view reply, LocationInfo& info) {
    std::string result = FindValue(reply, "queryresult");
    // ASCII letters are lowered so that "TRUE" or "True" also count as true.
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (result != "true") return false;
    LocationInfo read;
    read.province = DecodeEscapes(FindValue(reply, "province"));
    read.corp = DecodeEscapes(FindValue(reply, "corp"));
    read.city = CollapseDoubledCity(DecodeEscapes(FindValue(reply, "city")));
    // Replaces `info` as a whole, so any field not set above takes its value from a fresh
    // LocationInfo.
    info = std::move(read);
    return true;
}

}  // namespace LocationReply
