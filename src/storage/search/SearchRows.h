#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pinyin/PinyinSearch.h"
#include "search/NameSearch.h"
#include "sqlite/SqliteDB.h"

struct sqlite3;

// The rows of one table that a search box looks through, kept in memory between
// keystrokes: each row's id, the SearchKey of its name and the texts it is found by
// as typed (name, spelling, numbers), in the order the store read them. A keystroke
// matches them without the engine, and the store then reads only the rows found, by
// id. They are read again, through the store's reader, on the first search after the
// connection they are tied to has seen a commit: its own writes (its change count)
// or any other connection's or process's (PRAGMA data_version), or a new schema.
// Safe on any thread.
class SearchRows : public SqliteDB::ConnectionCache {
    struct Row {
        int64_t id;
        std::string name;
        SearchKey key;
        std::string texts;  // each text lower-cased (ASCII letters), followed by a NUL
    };

public:
    // Collects the rows while a Reader runs.
    class Filler {
    public:
        // A row in list order: its name and the texts matched as typed (letters
        // without case, like `like`).
        void Add(int64_t id, std::string_view name, std::initializer_list<std::string_view> texts);

    private:
        friend class SearchRows;
        Filler(std::vector<Row>& rows, std::vector<Row>& before);
        std::vector<Row>& rows_;
        // The rows read before, by id: a row whose name stayed keeps its key.
        std::vector<Row>& before_;
        std::unordered_map<int64_t, size_t> beforeAt_;
    };
    // Reads every row of the table into the filler; false on an engine error (Find
    // then returns false, and the store logs the engine's text).
    using Reader = std::function<bool(Filler&)>;

    struct Found {
        int64_t id;
        NameSearch::Tier tier;
    };

    SearchRows();
    ~SearchRows() override;
    SearchRows(const SearchRows&) = delete;
    SearchRows& operator=(const SearchRows&) = delete;

    // The rows, in list order, at most `limit` of them, whose texts hold `typed` as
    // it is or whose name `query` spells, each with its tier. The rows kept are used
    // while `watched` (the connection they are tied to) has seen no commit since they
    // were read; otherwise, or without a connection to watch, `read` reads them
    // first. False when reading failed (nothing found, nothing kept).
    bool Find(sqlite3* watched, const Reader& read, const SearchQuery& query, const std::string& typed,
              size_t limit, std::vector<Found>& found);

    // The ids found as a JSON array, for a statement's json_each(?1).
    static std::string IdArray(const std::vector<Found>& found);
    // Sorts `found` by id for TierOf, which finds the tier of a row by its id
    // (NotFound when it is not among them).
    static void SortById(std::vector<Found>& found);
    static NameSearch::Tier TierOf(const std::vector<Found>& byId, int64_t id);

    // Drops the rows: the connection they were tied to closes.
    void Forget() override;

private:
    // What tells that `db` has seen a commit since: other connections' commits, its
    // own changed rows, a changed schema. False when it cannot be read.
    struct Version {
        int64_t data = -1;
        int64_t schema = -1;
        int64_t changes = -1;
        bool operator==(const Version& o) const {
            return data == o.data && schema == o.schema && changes == o.changes;
        }
    };
    static bool ReadVersion(sqlite3* db, Version& version);
    void ForgetRows();  // with mutex_ held

    std::mutex mutex_;
    sqlite3* watched_ = nullptr;  // the rows are kept only while this is set
    Version version_;
    std::vector<Row> rows_;
};
