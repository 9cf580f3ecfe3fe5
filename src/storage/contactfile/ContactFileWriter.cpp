#include <string>
#include <string_view>

#include "contactfile/ContactFile.h"

namespace ContactFile {

namespace {

// vCard text escapes: backslash, comma, semicolon and line breaks.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == ',' || c == ';') {
            out.push_back('\\');
            out.push_back(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c != '\r') {
            out.push_back(c);
        }
    }
    return out;
}

// Appends the content line folded at 75 octets (a continuation line starts with
// one space, counted in its 75), never inside a UTF-8 sequence, ended by CRLF.
void AppendFolded(std::string& out, const std::string& line) {
    const size_t limit = 75;
    size_t start = 0;
    size_t room = limit;
    while (line.size() - start > room) {
        size_t cut = start + room;
        while (cut > start && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
        out.append(line, start, cut - start);
        out += "\r\n ";
        start = cut;
        room = limit - 1;
    }
    out.append(line, start, std::string::npos);
    out += "\r\n";
}

bool IsMobile(const std::string& number) {
    return number.size() == 11 && number[0] == '1';
}

// A spreadsheet runs a cell that begins with one of these as a formula.
bool StartsFormula(std::string_view text) {
    return !text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos;
}

// What the reader would take for a guard: such a cell, or one already guarded.
bool LooksLikeFormula(const std::string& text) {
    return StartsFormula(text) ||
           (text.size() >= 2 && text[0] == '\'' && StartsFormula(std::string_view(text).substr(1)));
}

// A cell that would run as a formula gets a leading apostrophe (shown as text by
// spreadsheets, dropped again when the file is read back); a cell holding a
// comma, a quote or a line break is quoted.
std::string CsvField(const std::string& cell) {
    const std::string text = LooksLikeFormula(cell) ? "'" + cell : cell;
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    return out + "\"";
}

}  // namespace

std::string VCardText(const std::vector<ContactCard>& cards) {
    std::string out;
    for (const ContactCard& card : cards) {
        out += "BEGIN:VCARD\r\nVERSION:3.0\r\n";
        const std::string name = Escaped(card.name);
        AppendFolded(out, "FN:" + name);
        AppendFolded(out, "N:" + name + ";;;;");
        for (size_t i = 0; i < card.numbers.size(); ++i) {
            std::string type = IsMobile(card.numbers[i]) ? "CELL" : "VOICE";
            if (i == 0) type += ",PREF";
            AppendFolded(out, "TEL;TYPE=" + type + ":" + card.numbers[i]);
        }
        out += "END:VCARD\r\n";
    }
    return out;
}

std::string CsvText(const std::vector<ContactCard>& cards) {
    std::string out = "\xEF\xBB\xBF姓名,电话1,电话2,电话3,电话4,电话5\r\n";
    for (const ContactCard& card : cards) {
        out += CsvField(card.name);
        for (size_t i = 0; i < ContactCards::kMaxNumbers; ++i) {
            out.push_back(',');
            if (i < card.numbers.size()) out += CsvField(card.numbers[i]);
        }
        out += "\r\n";
    }
    return out;
}

}  // namespace ContactFile
