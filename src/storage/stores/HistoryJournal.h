#pragma once

#include <string>
#include <vector>

// A call's history row that could not be written to "contact.db" when its call
// ended (full disk, the file locked by an import beyond the busy wait), as it is
// kept until it can be.
struct PendingHistoryRow {
    std::string name, number, city, startTime, duration;
    int tries = 0;  // failed writes so far
};

// The rows still to be written to one address book, kept durably beside it in
// "historyPending.txt" (mode 0600), so that they outlive the program: one row a
// line, its fields separated by tabs, with backslash, tab, carriage return and
// line feed escaped. The file is replaced whole through a temporary file beside
// it, so a failed save leaves the previous list, and it is removed when no row is
// left. Reading treats the file as hostile: a damaged line, an overlong field or
// anything past kMaxRows rows is passed over.
namespace HistoryJournal {

constexpr size_t kMaxRows = 1000;
constexpr size_t kMaxFieldBytes = 256;
constexpr size_t kMaxFileBytes = 1u << 20;

// The journal of the address book at `dbPath` (in the same folder).
std::string PathFor(const std::string& dbPath);

// The rows kept for the address book at `dbPath`; none without a journal.
std::vector<PendingHistoryRow> Load(const std::string& dbPath);

// Replaces the journal with `rows` (removes it when there are none); false with
// a reason for the error log when it could not be written.
bool Save(const std::string& dbPath, const std::vector<PendingHistoryRow>& rows, std::string& error);

}  // namespace HistoryJournal
