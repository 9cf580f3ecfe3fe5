/*
 * Turns CSV text into contact cards. ReadCsv guesses the separator from the first line and splits
 * the whole text into records that remember their starting line. It takes the first non-blank
 * record as the header and picks from it one name column and every phone-like column. Each later
 * non-blank record becomes one card through ContactCards::Make, with its numbers gathered column
 * by column and split inside cells. Any failure leaves a message in content.error and returns
 * false; an unclosed quote passes the line where it opened to AtLine.
 */
#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "contactfile/ContactFileParts.h"

namespace ContactFileParts {

namespace {

// One record's cells and the line its first cell starts on; a quoted line break makes the next
// record start further down.
struct Record {
    std::vector<std::string> cells;
    int line = 0;
};

// The separator of the first line: the most frequent of comma, tab and
// semicolon outside quotes (comma when none appears).
char Separator(std::string_view text) {
    size_t counts[3] = {0, 0, 0};
    const char candidates[3] = {',', '\t', ';'};
    bool quoted = false;
    for (char c : text) {
        // The quote toggles before the line-break test, so a break inside quotes does not end the
        // first line; a doubled quote toggles twice and changes nothing.
        if (c == '"') quoted = !quoted;
        if (!quoted && (c == '\n' || c == '\r')) break;
        for (int i = 0; i < 3; ++i) {
            if (!quoted && c == candidates[i]) ++counts[i];
        }
    }
    // Only a strictly larger count replaces the best, so ties keep the earlier candidate: "a;b,c"
    // counts one comma and one semicolon and yields a comma.
    int best = 0;
    for (int i = 1; i < 3; ++i) {
        if (counts[i] > counts[best]) best = i;
    }
    return candidates[best];
}

// RFC 4180 records: quoted fields may hold separators, doubled quotes and line
// breaks; a quote inside an unquoted field is an ordinary character. False with
// the line of the opening quote when a quoted field never closes.
bool Records(std::string_view text, char separator, std::vector<Record>& records, int& badLine) {
    // Counts every line feed, inside quotes too, so record lines and badLine match the lines of
    // the text.
    int line = 1;
    size_t i = 0;
    while (i < text.size()) {
        Record record;
        record.line = line;
        std::string cell;
        bool endOfRecord = false;
        while (!endOfRecord) {
            // A quote opens a quoted field only as a cell's first character; whatever follows the
            // closing quote up to a separator is still appended, so a cell written as "ab"c
            // (quotes included) reads as abc.
            if (i < text.size() && text[i] == '"') {
                const int openedAt = line;
                ++i;
                bool closed = false;
                while (i < text.size()) {
                    const char c = text[i++];
                    if (c == '"') {
                        if (i < text.size() && text[i] == '"') {
                            cell.push_back('"');
                            ++i;
                        } else {
                            closed = true;
                            break;
                        }
                    } else {
                        if (c == '\n') ++line;
                        cell.push_back(c);
                    }
                }
                if (!closed) {
                    badLine = openedAt;
                    return false;
                }
            }
            // The rest of the field, up to a separator or the end of the line.
            while (i < text.size() && text[i] != separator && text[i] != '\r' && text[i] != '\n')
                cell.push_back(text[i++]);
            // Every field becomes a cell, empty ones too, so "a," gives two cells (a and an empty
            // one) and a blank line gives one empty cell.
            record.cells.push_back(std::move(cell));
            cell.clear();
            if (i < text.size() && text[i] == separator) {
                ++i;
                continue;
            }
            // CRLF, a lone CR or a lone LF each end one record; the blank records this yields are
            // skipped later through IsBlank.
            if (i < text.size() && text[i] == '\r') ++i;
            if (i < text.size() && text[i] == '\n') ++i;
            ++line;
            endOfRecord = true;
        }
        records.push_back(std::move(record));
    }
    return true;
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string Lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Exact match, so ReadCsv trims and lowers the heading first, and "Full Name " matches.
bool IsNameHeading(const std::string& heading) {
    static const char* const kNames[] = {"姓名", "名字",      "名称",     "联系人",       "联系人姓名",
                                         "name", "full name", "fullname", "display name", "fn"};
    return std::any_of(std::begin(kNames), std::end(kNames), [&](const char* n) { return heading == n; });
}

// Substring match: "mobile phone", "work tel" and "手机号码" all count.
bool IsNumberHeading(const std::string& heading) {
    static const char* const kWords[] = {"电话", "手机", "号码", "phone", "mobile", "tel", "cell"};
    return std::any_of(std::begin(kWords), std::end(kWords),
                       [&](const char* w) { return heading.find(w) != std::string::npos; });
}

bool StartsFormula(std::string_view text) {
    return !text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos;
}

// A cell a spreadsheet guarded against running as a formula ("'=…", "'+…",
// "'-…", "'@…", and "''=…" for a text that began "'="): the first apostrophe is
// not part of the text.
std::string Unguarded(const std::string& cell) {
    // rest is the cell without its first character. "'=1+2" reads as "=1+2" and "''=x" as "'=x",
    // while "'abc" keeps its apostrophe because nothing after it starts a formula.
    const std::string_view rest = std::string_view(cell).substr(cell.empty() ? 0 : 1);
    const bool guarded =
        !cell.empty() && cell[0] == '\'' &&
        (StartsFormula(rest) || (!rest.empty() && rest[0] == '\'' && StartsFormula(rest.substr(1))));
    return guarded ? cell.substr(1) : cell;
}

bool IsBlank(const Record& record) {
    return std::all_of(record.cells.begin(), record.cells.end(),
                       [](const std::string& cell) { return Trimmed(cell).empty(); });
}

// A cell may list several numbers (" ::: " or ";" between them).
void SplitNumbers(const std::string& cell, std::vector<std::string>& numbers) {
    // ":::" becomes ";" first, so both split the same way; parts are trimmed and empty ones
    // dropped: "138 ::: 139;" gives 138 and 139.
    std::string text = cell;
    for (size_t at; (at = text.find(":::")) != std::string::npos;) text.replace(at, 3, ";");
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        const std::string part = Trimmed(text.substr(start, end - start));
        if (!part.empty()) numbers.push_back(part);
        start = end + 1;
    }
}

}  // namespace

bool ReadCsv(std::string_view utf8, ContactFileContent& content) {
    std::vector<Record> records;
    int badLine = 0;
    if (!Records(utf8, Separator(utf8), records, badLine)) {
        content.error = AtLine(badLine, "引号没有闭合");
        return false;
    }
    // Leading blank lines are skipped, so the header is the first record with any non-blank cell.
    auto header = std::find_if(records.begin(), records.end(), [](const Record& r) { return !IsBlank(r); });
    if (header == records.end()) {
        content.error = "文件是空的";
        return false;
    }
    int nameColumn = -1;
    std::vector<size_t> numberColumns;
    // Only the first name heading is taken, and a heading holding a number word becomes a number
    // column, so numbers are gathered in column order.
    for (size_t column = 0; column < header->cells.size(); ++column) {
        const std::string heading = Lower(Trimmed(header->cells[column]));
        if (nameColumn < 0 && IsNameHeading(heading)) {
            nameColumn = int(column);
        } else if (IsNumberHeading(heading)) {
            numberColumns.push_back(column);
        }
    }
    if (nameColumn < 0 || numberColumns.empty()) {
        content.error = "第一行应是表头，含“姓名”列和至少一个“电话”或“手机”列";
        return false;
    }
    for (auto record = header + 1; record != records.end(); ++record) {
        if (IsBlank(*record)) continue;
        std::vector<std::string> numbers;
        for (size_t column : numberColumns) {
            // A short row lacks the cells past its end: it gives no numbers from them and, if the
            // name column is missing, an empty name.
            if (column < record->cells.size()) SplitNumbers(Unguarded(record->cells[column]), numbers);
        }
        const std::string name = size_t(nameColumn) < record->cells.size()
                                     ? Unguarded(record->cells[size_t(nameColumn)])
                                     : std::string();
        content.cards.push_back(ContactCards::Make(name, numbers));
    }
    // Fails when every row after the header is blank.
    if (content.cards.empty()) {
        content.error = "文件中只有表头，没有联系人";
        return false;
    }
    return true;
}

}  // namespace ContactFileParts
