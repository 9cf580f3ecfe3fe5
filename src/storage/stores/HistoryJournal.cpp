/*
 * Keeps the history rows still waiting to be written in a tab-separated text file beside the
 * database. Save escapes each field and writes the whole list to a new temporary file. It then
 * syncs that file and renames it over the journal, or removes the journal when the list is empty.
 * Load reads the file back line by line, undoes the escapes in SplitLine and passes over any line
 * that does not parse. The two functions share only the path from PathFor and the limits kMaxRows,
 * kMaxFieldBytes and kMaxFileBytes.
 */
#include "stores/HistoryJournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace HistoryJournal {

namespace {

const char kFileName[] = "historyPending.txt";

// A field must never hold a raw tab or line break, because tab separates fields and line feed ends
// a row. A backslash is doubled so that a field holding the two characters backslash and t is
// written as three and read back unchanged.
void AppendEscaped(std::string& out, const std::string& field) {
    for (char c : field) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out.push_back(c);
        }
    }
}

// The fields of one line; false when an escape is broken or a field too long.
bool SplitLine(const std::string& line, std::vector<std::string>& fields) {
    // Starts with one empty field, so an empty line gives one field and a line with five tabs
    // gives six; Load accepts only six.
    fields.assign(1, std::string());
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '\t') {
            fields.emplace_back();
            continue;
        }
        if (c == '\\') {
            // A backslash at the very end has nothing to escape, so the line counts as damaged.
            if (++i == line.size()) return false;
            switch (line[i]) {
                case '\\':
                    c = '\\';
                    break;
                case 't':
                    c = '\t';
                    break;
                case 'n':
                    c = '\n';
                    break;
                case 'r':
                    c = '\r';
                    break;
                default:
                    return false;
            }
        }
        // The check counts decoded bytes, so a field of 256 characters passes and a 257th makes
        // the whole line fail.
        if (fields.back().size() == kMaxFieldBytes) return false;
        fields.back().push_back(c);
    }
    return true;
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        // A write interrupted by a signal is retried. A result of zero counts as failure, so the
        // loop cannot spin without making progress.
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += size_t(wrote);
    }
    return true;
}

}  // namespace

// Example: "/home/u/contact.db" gives "/home/u/historyPending.txt"; a path without a slash gives
// the bare file name, relative to the working directory.
std::string PathFor(const std::string& dbPath) {
    const size_t slash = dbPath.rfind('/');
    return (slash == std::string::npos ? std::string() : dbPath.substr(0, slash + 1)) + kFileName;
}

std::vector<PendingHistoryRow> Load(const std::string& dbPath) {
    std::vector<PendingHistoryRow> rows;
    // A missing or unreadable file leaves the stream failed, so getline stops at once and the
    // result is empty.
    std::ifstream in(PathFor(dbPath), std::ios::binary);
    std::string line;
    size_t read = 0;
    while (rows.size() < kMaxRows && std::getline(in, line)) {
        // Counts each line and its line feed. The line that pushes the total past kMaxFileBytes is
        // dropped, and so is everything after it.
        read += line.size() + 1;
        if (read > kMaxFileBytes) break;
        std::vector<std::string> fields;
        if (!SplitLine(line, fields) || fields.size() != 6) continue;
        PendingHistoryRow row{fields[0], fields[1], fields[2], fields[3], fields[4], 0};
        // tries must be one to six decimal digits, so stoi cannot throw and gives at most 999999;
        // a row with an empty number is dropped.
        if (row.number.empty() || fields[5].empty() || fields[5].size() > 6 ||
            fields[5].find_first_not_of("0123456789") != std::string::npos)
            continue;
        row.tries = std::stoi(fields[5]);
        rows.push_back(std::move(row));
    }
    return rows;
}

bool Save(const std::string& dbPath, const std::vector<PendingHistoryRow>& rows, std::string& error) {
    const std::string path = PathFor(dbPath);
    // An empty list removes the journal, and a journal that is already absent (ENOENT) counts as
    // success.
    if (rows.empty()) {
        if (std::remove(path.c_str()) != 0 && errno != ENOENT) {
            error = "cannot remove " + path + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }
    std::string text;
    // Rows past kMaxRows are not written, which matches the cap Load applies.
    for (size_t i = 0; i < rows.size() && i < kMaxRows; ++i) {
        const PendingHistoryRow& row = rows[i];
        for (const std::string* field : {&row.name, &row.number, &row.city, &row.startTime, &row.duration}) {
            // Each field is cut to kMaxFieldBytes before escaping, so it passes SplitLine's limit
            // when it is read back.
            AppendEscaped(text, field->substr(0, kMaxFieldBytes));
            text.push_back('\t');
        }
        // tries is the sixth field and ends the line, with no tab after it.
        text += std::to_string(row.tries) + "\n";
    }
    std::string temp = path + ".XXXXXX";
    // mkstemp replaces the XXXXXX in place with a unique suffix, which is why temp is a writable
    // copy.
    const int fd = ::mkstemp(temp.data());  // mode 0600, never an existing file
    if (fd < 0) {
        error = "cannot create " + temp + ": " + std::strerror(errno);
        return false;
    }
    const bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
    // errno is saved before close, which may change it, so the message names the write or fsync
    // failure.
    const int saved = errno;
    ::close(fd);
    // rename within one folder swaps the file whole, so a reader sees either the old list or the
    // new one. After any failure the temporary file is removed.
    if (!written || std::rename(temp.c_str(), path.c_str()) != 0) {
        // When writing succeeded, errno here was set by rename.
        error = "cannot write " + path + ": " + std::strerror(written ? errno : saved);
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace HistoryJournal
