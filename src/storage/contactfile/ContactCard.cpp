#include "contactfile/ContactCard.h"

#include <algorithm>

#include "app/Gbk.h"
#include "pinyin/Utf8Decode.h"

namespace ContactCards {

namespace {

bool IsMobile(const std::string& digits) {
    return digits.size() == 11 && digits[0] == '1' && digits[1] >= '3' && digits[1] <= '9';
}

// What follows China's country code when it is a whole number there: a mobile
// number, or an area code and local number (9 to 11 digits without the trunk
// "0", which some write as "(0)"). Anything shorter, such as a service number,
// keeps the code in front of it.
bool IsFullNational(const std::string& digits) {
    if (IsMobile(digits)) return true;
    const std::string national = !digits.empty() && digits[0] == '0' ? digits.substr(1) : digits;
    // Area codes are 10 (Beijing), 2x or three digits from 3xx to 9xx.
    const bool areaCode = !national.empty() &&
                          ((national[0] >= '2' && national[0] <= '9') || national.compare(0, 2, "10") == 0);
    return areaCode && national.size() >= 9 && national.size() <= 11;
}

bool StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

}  // namespace

std::string NormaliseNumber(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    // A tel: URI's scheme.
    if (text.size() >= 4 && (text[0] == 't' || text[0] == 'T') && (text[1] == 'e' || text[1] == 'E') &&
        (text[2] == 'l' || text[2] == 'L') && text[3] == ':')
        p += 4;
    std::string digits;
    bool plus = false;
    while (p < end) {
        uint32_t c = DecodeUtf8(p, end);
        if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;  // full-width forms
        if (c >= '0' && c <= '9') {
            digits.push_back(char(c));
        } else if (c == '+') {
            if (!digits.empty() || plus) return std::string();
            plus = true;
        } else if (c == ' ' || c == '\t' || c == '-' || c == '.' || c == '(' || c == ')' || c == 0xA0 ||
                   c == 0x3000 || c == 0x2010 || c == 0x2011 || c == 0x2012 || c == 0x2013) {
            continue;
        } else if (c == ';' || c == ',' || c == '#' || c == 'p' || c == 'P' || c == 'w' || c == 'W' ||
                   c == 'x' || c == 'X') {
            break;  // an extension or dialling pause follows
        } else {
            return std::string();
        }
    }
    if (plus) digits.insert(0, "00");
    if (StartsWith(digits, "0086") && IsFullNational(digits.substr(4))) {
        digits.erase(0, 4);
        if (!IsMobile(digits) && digits[0] != '0') digits.insert(0, "0");
    } else if (digits.size() == 13 && StartsWith(digits, "86") && IsMobile(digits.substr(2))) {
        digits.erase(0, 2);
    }
    if (digits.size() < 3 || digits.size() > 15) return std::string();
    return digits;
}

ContactCard Make(std::string_view name, const std::vector<std::string>& rawNumbers) {
    ContactCard card;
    for (const std::string& raw : rawNumbers) {
        if (card.numbers.size() == kMaxNumbers) break;
        std::string number = NormaliseNumber(raw);
        if (number.empty() ||
            std::find(card.numbers.begin(), card.numbers.end(), number) != card.numbers.end())
            continue;
        card.numbers.push_back(std::move(number));
    }

    // Blanks and line breaks fold to one space; the ends are trimmed.
    std::string folded;
    bool blank = false;
    for (char c : name) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            blank = !folded.empty();
            continue;
        }
        if (blank) folded.push_back(' ');
        blank = false;
        folded.push_back(c);
    }
    // Cut on a character boundary so the name fits the field.
    const auto* begin = reinterpret_cast<const unsigned char*>(folded.data());
    const auto* p = begin;
    const auto* end = p + folded.size();
    size_t kept = 0;
    size_t gbkBytes = 0;
    while (p < end) {
        const auto* start = p;
        DecodeUtf8(p, end);
        gbkBytes += Gbk::ByteLength(std::string_view(folded.data() + (start - begin), size_t(p - start)));
        if (gbkBytes > kMaxNameBytes) break;
        kept = size_t(p - begin);
    }
    folded.resize(kept);
    while (!folded.empty() && folded.back() == ' ') folded.pop_back();
    card.name = folded.empty() && !card.numbers.empty() ? card.numbers.front() : folded;
    return card;
}

}  // namespace ContactCards
