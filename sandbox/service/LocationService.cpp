/*
 * Answers phone-number location queries with JSON text built by hand from a small fixed table. The
 * number must look like an 11-digit mobile number, its first three digits must appear in a carrier
 * list and its first seven must match a segment; otherwise the reply says queryresult False. Names
 * go through EscapeText, which leaves only ASCII letters and digits unescaped.
 */
#include "LocationService.h"

#include <cstdint>
#include <cstdio>

namespace LocationService {

namespace {

struct Segment {
    const char* prefix;  // first seven digits
    const char* province;
    const char* city;
};

const Segment kSegments[] = {
    {"1380013", "北京", "北京"}, {"1390210", "上海", "上海"}, {"1332201", "天津", "天津"},
    {"1592300", "重庆", "重庆"}, {"1350755", "广东", "深圳"}, {"1860020", "广东", "广州"},
    {"1370571", "浙江", "杭州"}, {"1890270", "湖北", "武汉"}, {"1550852", "香港", "香港"},
};

struct Carrier {
    const char* prefixes;  // three-digit prefixes, separated by blanks
    const char* name;
};

const Carrier kCarriers[] = {
    {"134 135 136 137 138 139 147 150 151 152 157 158 159 178 182 183 184 187 188", "中国移动"},
    {"130 131 132 145 155 156 166 175 176 185 186", "中国联通"},
    {"133 149 153 173 177 180 181 189 199", "中国电信"},
};

// Eleven characters, a leading 1 and a second digit from 3 to 8, and only then a check that every
// character is a digit.
bool IsMobileNumber(const std::string& number) {
    if (number.size() != 11 || number[0] != '1' || number[1] < '3' || number[1] > '8') return false;
    return number.find_first_not_of("0123456789") == std::string::npos;
}

std::string CarrierOf(const std::string& mobile) {
    std::string head = mobile.substr(0, 3);
    for (const Carrier& carrier : kCarriers) {
        // Padding with blanks makes only a whole three-digit entry match; the first carrier
        // listing the head wins, and none gives an empty name.
        std::string list = std::string(" ") + carrier.prefixes + " ";
        if (list.find(" " + head + " ") != std::string::npos) return carrier.name;
    }
    return std::string();
}

void AppendUnit(std::string& out, uint32_t unit) {
    char text[16];  // one UTF-16 unit as \uXXXX
    // Masked to 16 bits and written as four lowercase hex digits.
    std::snprintf(text, sizeof(text), "\\u%04x", unit & 0xFFFFu);
    out += text;
}

}  // namespace

std::string EscapeText(const std::string& utf8) {
    std::string out;
    size_t i = 0;
    while (i < utf8.size()) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        uint32_t code;
        size_t length;
        if (c < 0x80) {
            code = c;
            length = 1;
        } else if ((c & 0xE0) == 0xC0) {
            code = c & 0x1F;
            length = 2;
        } else if ((c & 0xF0) == 0xE0) {
            code = c & 0x0F;
            length = 3;
        } else {
            code = c & 0x07;
            length = 4;
        }
        for (size_t k = 1; k < length && i + k < utf8.size(); ++k) {
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        i += length;
        if (code < 0x80 &&
            ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z'))) {
            out += static_cast<char>(code);
        } else if (code >= 0x10000) {
            code -= 0x10000;
            AppendUnit(out, 0xD800 + (code >> 10));
            AppendUnit(out, 0xDC00 + (code & 0x3FF));
        } else {
            AppendUnit(out, code);
        }
    }
    return out;
}

std::string Reply(const std::string& mobile) {
    if (!IsMobileNumber(mobile)) return "{\"queryresult\":\"False\"}";
    std::string corp = CarrierOf(mobile);
    for (const Segment& segment : kSegments) {
        // A segment counts only when the carrier is known too; the city field is the province
        // followed by the city.
        if (mobile.compare(0, 7, segment.prefix) != 0 || corp.empty()) continue;
        return "{\"mobile\":\"" + mobile + "\",\"queryresult\":\"True\",\"province\":\"" +
               EscapeText(segment.province) + "\",\"city\":\"" +
               EscapeText(std::string(segment.province) + segment.city) + "\",\"corp\":\"" +
               EscapeText(corp) + "\"}";
    }
    // A valid number with no matching segment still echoes the mobile.
    return "{\"mobile\":\"" + mobile + "\",\"queryresult\":\"False\"}";
}

}  // namespace LocationService
