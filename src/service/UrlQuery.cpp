/*
 * Builds a URL query string, percent-encoding each value but not its key.
 */
#include "service/UrlQuery.h"

std::string PercentEncode(std::string_view value) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        unsigned char b = static_cast<unsigned char>(c);
        bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                          b == '-' || b == '.' || b == '_' || b == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            // The high nibble comes first, so byte 0xE4 becomes "%E4".
            out += kDigits[b >> 4];
            out += kDigits[b & 0x0f];
        }
    }
    return out;
}

UrlQuery& UrlQuery::Add(std::string_view key, std::string_view value) {
    // Keys are appended unencoded. A value "a b&c" becomes "a%20b%26c", and an empty value leaves
    // "key=".
    if (!text_.empty()) text_ += '&';
    text_.append(key);
    text_ += '=';
    text_ += PercentEncode(value);
    return *this;
}
