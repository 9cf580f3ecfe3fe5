/*
 * Respells stored name spellings one table at a time in two phases. RespellTable reads every row
 * whose spell holds "?" and queues the ids whose SpellName result differs. It then finalises the
 * reader and writes the queue through one reused update statement. RespellNames runs the contact
 * pass and, when a history table exists, the history pass inside one immediate transaction, and
 * commits only when both succeed.
 */
#include "sqlite/Respell.h"

#include <sqlite3.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/ErrorLog.h"
#include "pinyin/Pinyin.h"

namespace {

const char kModule[] = "SqliteDB";

struct Finalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

Statement Prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
        sqlite3_finalize(s);
        return nullptr;
    }
    return Statement(s);
}

std::string Text(sqlite3_stmt* s, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    // The byte count is read after the text pointer, so it measures the UTF-8 form; a NULL column
    // becomes an empty string.
    return text != nullptr ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(s, column)))
                           : std::string();
}

// Respells the rows of one table; the number changed, or -1.
int RespellTable(sqlite3* db, const char* select, const char* update) {
    std::vector<std::pair<sqlite3_int64, std::string>> changes;
    {
        Statement rows = Prepare(db, select);
        if (!rows) return -1;
        int step;
        while ((step = sqlite3_step(rows.get())) == SQLITE_ROW) {
            const std::string spell = SpellName(Text(rows.get(), 1));
            // Unchanged spellings, such as one that still holds "?", are not queued and are not
            // counted.
            if (spell != Text(rows.get(), 2))
                changes.emplace_back(sqlite3_column_int64(rows.get(), 0), spell);
        }
        if (step != SQLITE_DONE) return -1;
    }
    Statement write = Prepare(db, update);
    if (!write) return -1;
    for (const auto& [id, spell] : changes) {
        // Reset lets the one prepared update run once per queued row; the new binds replace the
        // previous row's values.
        sqlite3_reset(write.get());
        if (sqlite3_bind_text(write.get(), 1, spell.data(), static_cast<int>(spell.size()),
                              SQLITE_TRANSIENT) != SQLITE_OK ||
            sqlite3_bind_int64(write.get(), 2, id) != SQLITE_OK || sqlite3_step(write.get()) != SQLITE_DONE)
            return -1;
    }
    return static_cast<int>(changes.size());
}

bool HasTable(sqlite3* db, const char* name) {
    Statement s = Prepare(db, "select 1 from sqlite_master where type='table' and name=?1");
    if (!s) return false;
    sqlite3_bind_text(s.get(), 1, name, -1, SQLITE_STATIC);
    return sqlite3_step(s.get()) == SQLITE_ROW;
}

}  // namespace

int RespellNames(sqlite3* db) {
    if (db == nullptr) return -1;
    // The write lock is taken up front, so both passes change the same data under one lock.
    if (sqlite3_exec(db, "begin immediate", nullptr, nullptr, nullptr) != SQLITE_OK) {
        QUELMI_LOG(kModule, sqlite3_errmsg(db));
        return -1;
    }
    int changed = RespellTable(db, "select id, nickName, spell from contact where instr(spell, '?') > 0",
                               "update contact set spell=?1 where id=?2");
    // A file without a history table is respelled in contact only.
    if (changed >= 0 && HasTable(db, "history")) {
        const int history =
            RespellTable(db, "select id, nickName, spell from history where instr(spell, '?') > 0",
                         "update history set spell=?1 where id=?2");
        changed = history < 0 ? -1 : changed + history;
    }
    if (changed >= 0 && sqlite3_exec(db, "commit", nullptr, nullptr, nullptr) == SQLITE_OK) return changed;
    QUELMI_LOG(kModule, sqlite3_errmsg(db));
    sqlite3_exec(db, "rollback", nullptr, nullptr, nullptr);
    return -1;
}
