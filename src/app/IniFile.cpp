/*
 * Reads and writes single keys in INI text while keeping every line's original break. SplitLines
 * turns the text into views paired with their line endings, so WriteToText can copy untouched
 * lines byte for byte. SectionName and KeyValue classify each line. Read and Write load the file
 * through ReadFile; Write then saves the result to a temporary file and renames it over the
 * original.
 */
#include "app/IniFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// Only ASCII blanks are trimmed, so bytes of multibyte characters are never removed.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Case is folded for ASCII only: "Port" matches "PORT", while non-ASCII bytes must be identical.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// One physical line of the file: its text and the line break that followed it.
struct Line {
    // Both views point into the caller's text and are valid only while that text lives.
    std::string_view text;
    std::string_view eol;
};

// Handles CR LF, a lone CR and a lone LF. For example, "a\r\nb\nc" gives ("a","\r\n"), ("b","\n"),
// ("c",""). Empty text gives no lines, and a final line break does not add an empty last line.
std::vector<Line> SplitLines(std::string_view text) {
    std::vector<Line> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            lines.push_back({text.substr(pos), {}});
            break;
        }
        size_t eolLen = (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1;
        lines.push_back({text.substr(pos, end - pos), text.substr(end, eolLen)});
        pos = end + eolLen;
    }
    return lines;
}

// The section name when the line is a section header.
bool SectionName(std::string_view line, std::string_view* name) {
    std::string_view t = Trim(line);
    // A line is a header only if it starts with '[' after trimming and contains a ']'. Text after
    // the ']' is ignored, so "[Net] x" names Net, and "[]" gives an empty name.
    if (t.size() < 2 || t.front() != '[') return false;
    size_t close = t.find(']');
    if (close == std::string_view::npos) return false;
    *name = Trim(t.substr(1, close - 1));
    return true;
}

// The key and value when the line is a key line.
bool KeyValue(std::string_view line, std::string_view* key, std::string_view* value) {
    // The first '=' splits the line, so "a=b=c" has key "a" and value "b=c". Lines without '=' are
    // neither keys nor headers.
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    *key = Trim(line.substr(0, eq));
    *value = Trim(line.substr(eq + 1));
    return true;
}

bool ReadFile(const std::string& path, std::string* out, bool* exists) {
    std::ifstream in(path, std::ios::binary);
    *exists = static_cast<bool>(in);
    // A file that cannot be opened counts as readable but absent only when errno is ENOENT; any
    // other cause reports failure.
    if (!in) return errno == ENOENT;
    std::ostringstream ss;
    ss << in.rdbuf();
    *out = ss.str();
    return !in.bad();
}

}  // namespace

namespace IniFile {

std::string ReadFromText(std::string_view text, std::string_view section, std::string_view key, bool* found) {
    if (found) *found = false;
    bool inSection = false;
    for (const Line& line : SplitLines(text)) {
        std::string_view name;
        if (SectionName(line.text, &name)) {
            // Each header resets inSection, so later sections with the same name are searched too,
            // and the first matching key wins.
            inSection = EqualNoCase(name, Trim(section));
            continue;
        }
        std::string_view k, v;
        if (inSection && KeyValue(line.text, &k, &v) && EqualNoCase(k, Trim(key))) {
            if (found) *found = true;
            // Values longer than kMaxValueLength bytes are cut to that length.
            return std::string(v.substr(0, kMaxValueLength));
        }
    }
    return {};
}

std::string Read(const std::string& path, std::string_view section, std::string_view key, bool* found) {
    std::string text;
    bool exists = false;
    if (found) *found = false;
    // A missing file and an unreadable file both give an empty value with found false.
    if (!ReadFile(path, &text, &exists) || !exists) return {};
    return ReadFromText(text, section, key, found);
}

std::string WriteToText(std::string_view text, std::string_view section, std::string_view key,
                        std::string_view value) {
    const std::vector<Line> lines = SplitLines(text);
    // The key and the value are written exactly as given, without trimming.
    const std::string newLine = std::string(key) + "=" + std::string(value);

    // Find the key's line in the first matching section, or else the line after
    // which a new key goes: that section's last non-empty line (or its header).
    constexpr size_t kNone = static_cast<size_t>(-1);
    size_t keyLine = kNone;
    size_t insertAfter = kNone;
    bool inSection = false;
    bool sectionSeen = false;
    for (size_t i = 0; i < lines.size() && keyLine == kNone; ++i) {
        std::string_view name;
        if (SectionName(lines[i].text, &name)) {
            // A header that follows the first matching section ends the search, so repeats of the
            // section further on are never changed.
            if (sectionSeen && inSection) break;  // the first matching section has ended
            inSection = EqualNoCase(name, Trim(section));
            if (inSection) {
                sectionSeen = true;
                // The header itself is the insertion point while the section has no non-empty
                // lines.
                insertAfter = i;
            }
            continue;
        }
        if (!inSection) continue;
        std::string_view k, v;
        if (KeyValue(lines[i].text, &k, &v) && EqualNoCase(k, Trim(key))) {
            keyLine = i;
        } else if (!Trim(lines[i].text).empty()) {
            // Blank lines do not move the insertion point. In "[A]\r\nx=1\r\n\r\n[B]", a new key
            // goes right after "x=1", before the blank line.
            insertAfter = i;
        }
    }

    std::string out;
    out.reserve(text.size() + newLine.size() + section.size() + 8);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view eol = lines[i].eol;
        if (i == keyLine) {
            out += newLine;
            // A replaced last line that had no break gets CR LF.
            out += eol.empty() ? std::string_view("\r\n") : eol;
            continue;
        }
        out += lines[i].text;
        if (keyLine == kNone && i == insertAfter) {
            // If the line to insert after has no break (the last line), CR LF is added before the
            // new key.
            out += eol.empty() ? std::string_view("\r\n") : eol;
            out += newLine;
            out += "\r\n";
            continue;
        }
        out += eol;
    }
    if (!sectionSeen) {
        // A new section starts on its own line. For empty text the result is "[S]\r\nk=v\r\n".
        if (!out.empty() && out.back() != '\n' && out.back() != '\r') out += "\r\n";
        out += "[";
        out += section;
        out += "]\r\n";
        out += newLine;
        out += "\r\n";
    }
    return out;
}

bool Write(const std::string& path, std::string_view section, std::string_view key, std::string_view value) {
    std::string text;
    bool exists = false;
    // A missing file reads as empty text, so the file is created with just this section and key.
    if (!ReadFile(path, &text, &exists)) return false;
    std::string updated = WriteToText(text, section, key, value);
    // Write a sibling file and rename it over the old one, so a failed write never
    // leaves a half-written settings file behind.
    std::string tmp = path + ".tmp";
    // O_TRUNC overwrites any leftover temporary file, and the new file gets mode 0600 whatever the
    // old file's mode was.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const char* p = updated.data();
    size_t left = updated.size();
    bool ok = true;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (::close(fd) != 0) ok = false;
    // If writing or renaming fails, the temporary file is removed and the original stays as it
    // was.
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace IniFile
