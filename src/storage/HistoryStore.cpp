#include "LinkHistory.h"

#include <sqlite3.h>

#include "ErrorLog.h"

namespace {

const char kModule[] = "SqliteDB";

// The id of the first history row whose number equals `number`; 0 when none.
int FirstHistoryRow(sqlite3* db, const std::string& number) {
    sqlite3_stmt* stmt = nullptr;
    int id = 0;
    if (sqlite3_prepare_v2(db, "select id from history where number=?1 limit 1", -1, &stmt, nullptr) ==
            SQLITE_OK &&
        sqlite3_bind_text(stmt, 1, number.data(), static_cast<int>(number.size()), SQLITE_TRANSIENT) ==
            SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        id = sqlite3_column_int(stmt, 0);
    }
    sqlite3_finalize(stmt);
    return id;
}

void Attach(sqlite3* db, int historyId, int contactId, const std::string& name, const std::string& spell) {
    sqlite3_stmt* stmt = nullptr;
    bool ok = sqlite3_prepare_v2(db, "update history set contactId=?1, nickName=?2, spell=?3 where id=?4", -1,
                                 &stmt, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_bind_int(stmt, 1, contactId) == SQLITE_OK &&
         sqlite3_bind_text(stmt, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT) ==
             SQLITE_OK &&
         sqlite3_bind_text(stmt, 3, spell.data(), static_cast<int>(spell.size()), SQLITE_TRANSIENT) ==
             SQLITE_OK &&
         sqlite3_bind_int(stmt, 4, historyId) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_DONE;
    if (!ok) QUELMI_LOG(kModule, sqlite3_errmsg(db));
    sqlite3_finalize(stmt);
}

}  // namespace

void LinkHistory(sqlite3* db, int contactId, const std::string& name, const std::string& spell,
                 const std::vector<std::string>& numbers) {
    if (db == nullptr) {
        QUELMI_LOG(kModule, "数据库没有打开");
        return;
    }
    for (const std::string& number : numbers) {
        if (number.empty()) continue;
        // The look-up and the update run under the connection's own lock, so that a
        // row found is the row updated even while another thread uses the
        // connection.
        sqlite3_mutex* mutex = sqlite3_db_mutex(db);
        sqlite3_mutex_enter(mutex);
        const int historyId = FirstHistoryRow(db, number);
        if (historyId != 0) Attach(db, historyId, contactId, name, spell);
        sqlite3_mutex_leave(mutex);
    }
}
