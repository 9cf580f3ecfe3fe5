#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;

// The rows the dial pad's search list looks through, read from "contact.db": the
// user's contacts in PINYIN order with their numbers, and the latest numbers of the
// call history (each number once, newest first) with the name last called under.
struct DialSearchRow {
    int64_t id = 0;
    std::string name;
    std::vector<std::string> numbers;  // non-empty numbers only, in phone1..phone5 order
};

struct DialSearchRows {
    std::vector<DialSearchRow> contacts;
    std::vector<DialSearchRow> history;
};

class DialSearchSource {
public:
    // At most this many distinct history numbers are read.
    static constexpr int kMaxHistory = 10000;

    // Reads both lists from an open connection into `rows` (replacing what it held).
    // False on an engine error, which is logged with the engine's text.
    static bool Load(sqlite3* db, DialSearchRows& rows);
    // The same through a short-lived read-only connection of its own to the file at
    // `path` (so that it may run on a worker thread); false (logged) when it cannot be
    // opened.
    static bool Load(const std::string& path, DialSearchRows& rows);
};
