#pragma once

#include <functional>
#include <string>
#include <vector>

#include "stores/StoreResult.h"

class SqliteDB;

// One row of the call history as the history page lists it.
struct HistoryListRow {
    int id = 0;
    int contactId = 0;
    std::string name;
    std::string number;
    std::string city;
    std::string startTime;  // "YYYY-MM-DD HH:MM:SS"
};

// The call history in "contact.db" (table `history`): every statement on it
// apart from the re-linking that follows a contact's numbers (ContactStore).
// Every value reaches SQLite as a bound parameter.
//
// Logging: Search opens its own short-lived connection to the file and logs
// its open failure and statement errors under the module given; every other
// statement runs on the shared connection and logs the engine's text under
// "SqliteDB" ("数据库没有打开" when the connection is closed).
class HistoryStore {
public:
    // How `like` compares letters: ASCII letters without case as the program
    // runs, or bytewise (PRAGMA case_sensitive_like) only as a measuring
    // baseline.
    enum class Matching { Caseless, Bytewise };

    explicit HistoryStore(SqliteDB& db, std::string module = "SqliteDB");

    // The 100 latest calls (latest first) whose number, name or pinyin contains
    // `text` (without the blanks around it) as typed (% and _ are plain
    // characters), or whose name the text spells by initials, mixed forms or
    // either reading of a surname ("zs", "zhangs" for 张三; NameSearch); all of
    // the 100 latest for an empty or blank text. Of a search's 100 latest rows,
    // those whose whole name matched come first, then those matched from the
    // name's beginning, then the rest, each latest first. Each row is handed to
    // `row` in order. The one place that decides what a history search matches.
    // Bytewise matching (the baseline) is the literal match alone, latest first.
    // What the search box matches is kept in memory between searches while the
    // file sees no commit (SearchRows).
    ReadResult Search(const std::string& text, const std::function<void(const HistoryListRow&)>& row,
                      Matching matching = Matching::Caseless) const;

    // At a call's end: the history row of this name and number gets the new
    // start time and duration; without such a row a new one is written, linked
    // to the contact of that name (if any) with the name's pinyin.
    bool RecordCall(const std::string& name, const std::string& number, const std::string& city,
                    const std::string& startTime, const std::string& duration) const;

    // A number's location that arrived after its call was recorded: the rows of
    // this name and number without a city get it.
    bool FillCity(const std::string& name, const std::string& number, const std::string& city) const;

    // Deletes every row of this contact id and number.
    bool Delete(int contactId, const std::string& number) const;
    // Deletes the whole history.
    bool Clear() const;

    // Links the first history row of each non-empty number to the contact (its
    // id, name and pinyin).
    bool Link(int contactId, const std::string& name, const std::string& spell,
              const std::vector<std::string>& numbers) const;

private:
    SqliteDB& db_;
    std::string module_;
};
