/*
 * Turns service reply text into JSON values and reads members with fixed types. Parse strips
 * trailing blanks and HTML comments before a strict jsoncpp parse. The accessors go through
 * Object, so a non-object root or a member of another JSON type throws ReplyTypeError, while
 * absent or null members read as empty or 0. LeadingInt, LeadingDecimal and TextResultStatus scan
 * numbers out of text members.
 */
#include "service/ReplyReader.h"

#include <json/reader.h>

#include <charconv>
#include <climits>
#include <memory>

namespace ReplyReader {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The text without the blanks and HTML comments at its end.
std::string_view WithoutTrailer(std::string_view text) {
    // Loops because several comments may follow one another: "{} <!-- a -->\n<!-- b --> " loses "
    // <!-- b --> ", then " <!-- a -->", leaving "{}". A trailing "-->" with no "<!--" before it is
    // kept, so the strict parse then fails.
    for (;;) {
        while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
        constexpr std::string_view kClose = "-->";
        if (text.size() < kClose.size() || text.substr(text.size() - kClose.size()) != kClose) return text;
        const size_t open = text.rfind("<!--");
        if (open == std::string_view::npos) return text;
        text = text.substr(0, open);
    }
}

}  // namespace

bool Parse(std::string_view text, Json::Value* root) {
    text = WithoutTrailer(text);
    Json::CharReaderBuilder builder;
    // Strict mode rejects anything after the document and a root that is not an object or array;
    // the lower stack limit bounds nesting depth.
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    builder.settings_["stackLimit"] = 200;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    Json::Value value;
    // Parsing goes into a local value so `root` is left untouched when the text is rejected.
    if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors)) return false;
    *root = std::move(value);
    return true;
}

const Json::Value& Object(const Json::Value& root) {
    if (!root.isObject()) throw ReplyTypeError("reply is not an object");
    return root;
}

std::string Text(const Json::Value& object, const char* key) {
    const Json::Value& value = Object(object)[key];
    if (value.isNull()) return std::string();
    if (!value.isString()) throw ReplyTypeError(std::string(key) + " is not a text");
    const char* begin = nullptr;
    const char* end = nullptr;
    value.getString(&begin, &end);
    std::string_view bytes(begin, static_cast<size_t>(end - begin));
    // Invalid UTF-8 reads as empty rather than throwing, so one bad member does not fail the whole
    // reply.
    return IsValidUtf8(bytes) ? std::string(bytes) : std::string();
}

std::string TextOrInteger(const Json::Value& object, const char* key) {
    const Json::Value& value = Object(object)[key];
    // Signed is tried first so negatives keep their sign; only values above the signed 64-bit
    // range reach the unsigned branch. Any other type goes to Text, which reads a string and
    // throws on the rest.
    if (value.isInt64()) return std::to_string(value.asInt64());
    if (value.isUInt64()) return std::to_string(value.asUInt64());
    return Text(object, key);
}

int Int(const Json::Value& object, const char* key) {
    const Json::Value& value = Object(object)[key];
    if (value.isNull()) return 0;
    if (!value.isInt()) throw ReplyTypeError(std::string(key) + " is not a 32-bit integer");
    return value.asInt();
}

int LeadingInt(std::string_view text, bool* fits) {
    if (fits != nullptr) *fits = true;
    size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    size_t digitsStart = pos;
    long long value = 0;
    bool overflow = false;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        if (!overflow) {
            value = value * 10 + (text[pos] - '0');
            // Accumulation stops once past INT_MAX + 1, so the long long cannot overflow however
            // many digits follow. INT_MAX + 1 itself is allowed because "-2147483648" negates to
            // INT_MIN, while "2147483648" fails the range check below.
            if (value > static_cast<long long>(INT_MAX) + 1) overflow = true;
        }
        ++pos;
    }
    if (pos == digitsStart) return 0;
    if (negative) value = -value;
    if (overflow || value > INT_MAX || value < INT_MIN) {
        if (fits != nullptr) *fits = false;
        return 0;
    }
    return static_cast<int>(value);
}

float LeadingDecimal(std::string_view text) {
    size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    size_t start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    if (pos == start) return 0.0f;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    }
    float value = 0.0f;
    // The sign is skipped before from_chars and applied afterwards; no exponent is scanned, so
    // "1e3" reads as 1, and ".5" reads as 0.
    std::from_chars(text.data() + start, text.data() + pos, value);
    return negative ? -value : value;
}

bool IsValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t length;
        unsigned int code;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            unsigned char cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            code = (code << 6) | (cc & 0x3F);
        }
        // Lead bytes 0xC0, 0xC1 and above 0xF4 were already refused. E0 80 80 decodes to 0, below
        // 0x800, and is rejected as overlong; ED A0 80 decodes to 0xD800, a surrogate.
        bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
        if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

int TextResultStatus(std::string_view result) {
    if (result == "0") return 0;
    bool fits = true;
    int value = LeadingInt(result, &fits);
    // "00" and "" give -1, "-3abc" gives -3.
    return value != 0 && fits ? value : -1;
}

}  // namespace ReplyReader
