/*
 * Reads the dial pad's rows from a SQLite database: contacts of the "user" group in PINYIN order
 * with up to five numbers each, and the newest row of each distinct history number, at most
 * kMaxHistory of them. Both reads go through ReadRows, which drops rows that hold no non-empty
 * number. The path overload opens its own read-only connection and registers the collation the
 * contacts query needs. It closes that connection after reading.
 */
#include "search/DialSearchSource.h"

#include <sqlite3.h>

#include "app/ErrorLog.h"
#include "sqlite/PinyinCollation.h"

namespace {

const char kModule[] = "DialSearchSource.cpp";
const char kOpenFailed[] = "open sqlite database failed:";
constexpr int kBusyTimeoutMs = 5000;

// The PINYIN collation must be registered on the connection, or the statement fails to prepare.
const char kContacts[] =
    "select id, nickName, phone1, phone2, phone3, phone4, phone5 from contact where userGroup=?1 "
    "order by nickName collate PINYIN, id";
// A bare column next to max() comes from the row holding the maximum: the newest call's name.
const char kHistory[] =
    "select id, nickName, number, max(startTime) from history where number<>'' group by number "
    "order by 4 desc, id desc limit ?1";

// A NULL column reads as an empty string, so a NULL phone is dropped just like an empty one.
std::string Text(sqlite3_stmt* stmt, int column) {
    const unsigned char* text = sqlite3_column_text(stmt, column);
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

// Runs `sql` with its bound parameter and appends a row per result; false (logged) on failure.
template <typename Bind>
bool ReadRows(sqlite3* db, const char* sql, Bind bind, int firstNumber, int numbers,
              std::vector<DialSearchRow>& out) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    // The bind runs only on a prepared statement; a failed prepare leaves rc set to the error.
    if (rc == SQLITE_OK) rc = bind(stmt);
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            DialSearchRow row;
            row.id = sqlite3_column_int64(stmt, 0);
            row.name = Text(stmt, 1);
            for (int n = 0; n < numbers; ++n) {
                std::string number = Text(stmt, firstNumber + n);
                if (!number.empty()) row.numbers.push_back(std::move(number));
            }
            if (!row.numbers.empty()) out.push_back(std::move(row));
        }
        // SQLITE_DONE means every row was read; any other code ends the loop as a failure.
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    if (rc != SQLITE_OK) QUELMI_LOG(kModule, sqlite3_errmsg(db));
    // Finalize runs on every path, including a failed prepare that left stmt null.
    sqlite3_finalize(stmt);
    return rc == SQLITE_OK;
}

}  // namespace

bool DialSearchSource::Load(sqlite3* db, DialSearchRows& rows) {
    rows.contacts.clear();
    rows.history.clear();
    if (db == nullptr) return false;
    // The history read runs even when the contacts read fails. The rows a failed read appended
    // before its error stay in `rows`.
    const bool contacts = ReadRows(
        db, kContacts,
        [](sqlite3_stmt* stmt) { return sqlite3_bind_text(stmt, 1, "user", -1, SQLITE_STATIC); }, 2, 5,
        rows.contacts);
    const bool history = ReadRows(
        db, kHistory, [](sqlite3_stmt* stmt) { return sqlite3_bind_int(stmt, 1, kMaxHistory); }, 2, 1,
        rows.history);
    return contacts && history;
}

bool DialSearchSource::Load(const std::string& path, DialSearchRows& rows) {
    rows.contacts.clear();
    rows.history.clear();
    // Read only: a file that is gone (another account, a removed folder) is not created.
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc == SQLITE_OK) rc = RegisterPinyinCollation(db);
    if (rc == SQLITE_OK) rc = sqlite3_busy_timeout(db, kBusyTimeoutMs);
    if (rc != SQLITE_OK) {
        QUELMI_LOG(kModule, kOpenFailed + path);
        // The handle is closed on every failure, since SQLite may return one even when the open
        // fails.
        sqlite3_close_v2(db);
        return false;
    }
    const bool ok = Load(db, rows);
    sqlite3_close_v2(db);
    return ok;
}
