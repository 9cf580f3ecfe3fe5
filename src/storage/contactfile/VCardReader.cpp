/*
 * Turns vCard text into contact cards. Unfold joins folded and quoted-printable soft-broken
 * physical lines into logical lines that keep their first line number. ReadVCards parses each of
 * these with ParseProperty and tracks BEGIN:VCARD and END:VCARD, which must alternate. Inside a
 * card only FN, N and TEL are used: ValueText decodes quoted-printable and converts GBK-family
 * charsets to UTF-8. The values collect in an OpenCard until END hands a name and the numbers,
 * preferred first, to ContactCards::Make. A stray line, a nested or unclosed card or an unreadable
 * encoding sets content.error and returns false.
 */
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "app/Gbk.h"
#include "contactfile/ContactFileParts.h"

namespace ContactFileParts {

namespace {

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// A logical line: the physical lines it was unfolded from start at `line`.
struct Logical {
    std::string text;
    int line = 0;
};

// Splits into physical lines (CRLF, LF or CR) and unfolds them: a line that
// begins with a space or tab continues the one before it (without that
// character); a quoted-printable value ending in "=" continues on the next line.
// Linear in the text: whether a line's value is quoted-printable is decided
// once, when the colon that ends its name and parameters arrives.
std::vector<Logical> Unfold(std::string_view text) {
    std::vector<Logical> lines;
    int number = 0;
    size_t searched = 0;    // of the last logical line, the bytes looked through for its colon
    bool headDone = false;  // its colon has been found
    bool quotedPrintable = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view physical = text.substr(pos, end - pos);
        // A CRLF pair counts as one break, and a lone CR or LF is one break too, so each empty
        // line between breaks becomes an empty physical line.
        pos = end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n'
                  ? end + 2
                  : end + 1;
        ++number;
        // Soft breaks apply only once the head of the current logical line has shown
        // QUOTED-PRINTABLE. The "=" is dropped and the next line is appended whole, even if it
        // begins with a space: "A=" then "B" gives "AB".
        const bool softBreak = quotedPrintable && !lines.empty() && !lines.back().text.empty() &&
                               lines.back().text.back() == '=';
        if (softBreak) {
            lines.back().text.pop_back();  // the "="
            lines.back().text.append(physical);
        } else if (!physical.empty() && (physical[0] == ' ' || physical[0] == '\t') && !lines.empty() &&
                   !lines.back().text.empty()) {
            // Folding needs a non-empty line before it; a leading space on the first line, or
            // after an empty line, starts a new logical line with the space kept.
            lines.back().text.append(physical.substr(1));
        } else {
            lines.push_back({std::string(physical), number});
            searched = 0;
            headDone = false;
            quotedPrintable = false;
        }
        // Only bytes added since the last look are searched for the colon, so each byte is scanned
        // once; the head is everything before the first colon, quoted or not.
        if (!headDone) {
            const std::string& last = lines.back().text;
            const size_t colon = last.find(':', searched);
            searched = last.size();
            if (colon != std::string::npos) {
                headDone = true;
                quotedPrintable = Upper(std::string_view(last).substr(0, colon)).find("QUOTED-PRINTABLE") !=
                                  std::string::npos;
            }
        }
    }
    return lines;
}

// Splits at `separator` outside double quotes and backslash escapes, keeping
// the escapes in the parts.
std::vector<std::string> SplitUnescaped(std::string_view text, char separator) {
    // Starts with one empty part, so empty text gives one part and "a;;b" gives a, an empty part
    // and b; a trailing lone backslash is kept as an ordinary character.
    std::vector<std::string> parts(1);
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            parts.back().push_back(c);
            parts.back().push_back(text[++i]);
        } else if (c == '"') {
            quoted = !quoted;
            parts.back().push_back(c);
        } else if (c == separator && !quoted) {
            parts.emplace_back();
        } else {
            parts.back().push_back(c);
        }
    }
    return parts;
}

std::string Unescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            // "\n" and "\N" become a space; any other escaped character stands for itself, so "\;"
            // gives ";".
            out.push_back(next == 'n' || next == 'N' ? ' ' : next);
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string DecodeQuotedPrintable(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // "=" followed by two hex digits becomes that byte ("=41" gives 4·16+1 = 0x41); any other
        // "=" is kept as written.
        if (text[i] == '=' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            out.push_back(char(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// A content line: [group.]NAME[;param...]:value.
struct Property {
    std::string name;  // upper case, without its group
    bool quotedPrintable = false;
    bool preferred = false;
    std::string charset;  // upper case
    std::string value;
};

// False when no colon lies outside double quotes. SplitUnescaped always returns at least one part,
// so head[0] exists; a group prefix such as "item1." is then dropped.
bool ParseProperty(const std::string& line, Property& property) {
    // The value begins at the first colon outside quoted parameter values.
    bool quoted = false;
    size_t colon = std::string::npos;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (line[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    if (colon == std::string::npos) return false;
    const std::vector<std::string> head = SplitUnescaped(std::string_view(line).substr(0, colon), ';');
    std::string name = head[0];
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(0, dot + 1);
    property.name = Upper(name);
    for (size_t i = 1; i < head.size(); ++i) {
        // Parameters are upper-cased; a bare one such as 2.1's "CELL" or "PREF" has an empty key
        // and is its own value.
        const std::string param = Upper(head[i]);
        const size_t equals = param.find('=');
        const std::string key = equals == std::string::npos ? std::string() : param.substr(0, equals);
        const std::string value = equals == std::string::npos ? param : param.substr(equals + 1);
        if (value == "QUOTED-PRINTABLE") property.quotedPrintable = true;
        if (key == "CHARSET") property.charset = value;
        // PREF, PREF=1, TYPE=PREF and TYPE=CELL,PREF all mark the number preferred.
        if (key == "PREF" || value == "PREF" || (key == "TYPE" && value.find("PREF") != std::string::npos))
            property.preferred = true;
    }
    property.value = line.substr(colon + 1);
    return true;
}

// The value's text in UTF-8; false when its encoding cannot be read.
bool ValueText(const Property& property, std::string& text) {
    // Quoted-printable is undone before the charset conversion because its bytes are in that
    // charset; other charsets are left as they are and only checked by IsCleanUtf8.
    text = property.quotedPrintable ? DecodeQuotedPrintable(property.value) : property.value;
    if (property.charset == "GBK" || property.charset == "GB2312" || property.charset == "GB18030")
        text = Gbk::ToUtf8(text);
    return IsCleanUtf8(text);
}

// N: family;given;additional;prefix;suffix. Chinese names run family and given
// together; Latin ones read "given family".
std::string NameFromParts(const std::string& value) {
    // parts always has a first element. The name counts as Latin only when both parts are all
    // ASCII: "Smith;John" gives "John Smith", "张;三" gives "张三", and an empty part leaves the other
    // alone.
    const std::vector<std::string> parts = SplitUnescaped(value, ';');
    const std::string family = Unescape(parts[0]);
    const std::string given = parts.size() > 1 ? Unescape(parts[1]) : std::string();
    const bool latin = std::all_of(family.begin(), family.end(), [](char c) { return (c & 0x80) == 0; }) &&
                       std::all_of(given.begin(), given.end(), [](char c) { return (c & 0x80) == 0; });
    if (!latin) return family + given;
    if (family.empty() || given.empty()) return family + given;
    return given + " " + family;
}

// FN text, the name built from N, and the TEL numbers split by PREF. The card is reset at each
// BEGIN, and a later FN or N replaces an earlier one.
struct OpenCard {
    std::string formatted;
    std::string fromParts;
    std::vector<std::string> preferred;
    std::vector<std::string> others;
};

}  // namespace

bool ReadVCards(std::string_view utf8, ContactFileContent& content) {
    bool inCard = false;
    int openedAt = 0;
    OpenCard card;
    for (const Logical& line : Unfold(utf8)) {
        if (line.text.find_first_not_of(" \t") == std::string::npos) continue;
        Property property;
        const bool parsed = ParseProperty(line.text, property);
        // BEGIN and END match in any case, and the value need only start with VCARD.
        const std::string value = Upper(property.value);
        if (parsed && property.name == "BEGIN" && value.rfind("VCARD", 0) == 0) {
            // A second BEGIN before END is reported at the still-open card's line.
            if (inCard) {
                content.error = AtLine(openedAt, "名片没有结束（缺少 END:VCARD）");
                return false;
            }
            inCard = true;
            openedAt = line.line;
            card = OpenCard();
            continue;
        }
        if (parsed && property.name == "END" && value.rfind("VCARD", 0) == 0) {
            if (!inCard) {
                content.error = AtLine(line.line, "END:VCARD 之前没有 BEGIN:VCARD");
                return false;
            }
            inCard = false;
            // Preferred numbers come first, and each group keeps file order.
            std::vector<std::string> numbers = card.preferred;
            numbers.insert(numbers.end(), card.others.begin(), card.others.end());
            // FN wins over the name from N; with neither, the name is empty.
            content.cards.push_back(
                ContactCards::Make(card.formatted.empty() ? card.fromParts : card.formatted, numbers));
            continue;
        }
        // Any other non-blank line outside a card fails the whole read, including text before the
        // first card.
        if (!inCard) {
            content.error = AtLine(line.line, "不是 vCard 名片的内容");
            return false;
        }
        // Inside a card, lines without a property (2.1 picture data) are passed over.
        if (!parsed) continue;
        // Other properties are skipped before decoding, so their encoding never fails the read.
        if (property.name != "FN" && property.name != "N" && property.name != "TEL") continue;
        std::string text;
        if (!ValueText(property, text)) {
            content.error = AtLine(line.line, "文字编码无法识别");
            return false;
        }
        if (property.name == "FN") {
            card.formatted = Unescape(text);
        } else if (property.name == "N") {
            // N is split into parts before unescaping, so an escaped "\;" stays inside its part;
            // FN and TEL are unescaped whole.
            card.fromParts = NameFromParts(text);
        } else {
            (property.preferred ? card.preferred : card.others).push_back(Unescape(text));
        }
    }
    if (inCard) {
        content.error = AtLine(openedAt, "名片没有结束（缺少 END:VCARD）");
        return false;
    }
    if (content.cards.empty()) {
        content.error = "文件中没有联系人名片";
        return false;
    }
    return true;
}

}  // namespace ContactFileParts
