/*
 * Wraps the SQLite calls the stores share: Statement prepares on construction and binds or reads
 * values, Transaction opens a write transaction that its destructor rolls back unless Commit
 * succeeded, and failures go to the log as the engine's message with module and line. LinkHistory
 * and DetachHistory use these to write or clear a contact's id, name and spell on call-history
 * rows, each under a ConnectionLock held for the whole call.
 */
#include "StoreSupport.h"

#include "ErrorLog.h"

namespace StoreSupport {

// A null db prepares nothing, and a failed prepare is not logged here; the shown callers check
// Ok() before binding.
Statement::Statement(sqlite3* db, const std::string& sql) {
    if (db != nullptr) sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr);
}

// Binds to consecutive parameters from `first`, so {&name, &spell} with first 2 fills ?2 and ?3;
// it stops at the first failure, leaving earlier ones bound.
bool Statement::BindTexts(std::initializer_list<const std::string*> texts, int first) {
    int index = first;
    for (const std::string* text : texts) {
        if (!BindText(index++, *text)) return false;
    }
    return true;
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may go away before the statement is
// stepped.
bool Statement::BindText(int index, const std::string& text) {
    return sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) ==
           SQLITE_OK;
}

bool Statement::BindInt(int index, int value) {
    return sqlite3_bind_int(stmt_, index, value) == SQLITE_OK;
}

// A NULL column gives an empty string; the length comes from sqlite3_column_bytes, read after
// sqlite3_column_text as SQLite requires, so embedded zero bytes are kept.
std::string Statement::Text(int column) const {
    const unsigned char* text = sqlite3_column_text(stmt_, column);
    if (text == nullptr) return {};
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

Transaction::Transaction(sqlite3* db, const std::string& module) : db_(db), module_(module) {
    // Takes the write lock at once: waiting for it happens here, under the busy
    // timeout, instead of a read turning into a write that can no longer wait.
    begun_ = sqlite3_exec(db_, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!begun_) LogEngineError(db_, module_, __LINE__);
}

Transaction::~Transaction() {
    // After some errors the engine has already rolled back by itself; the "no
    // transaction" reply is then expected.
    if (begun_ && !done_) sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
}

// False when BEGIN failed or Commit already succeeded; after a failed COMMIT done_ stays false, so
// the destructor still issues ROLLBACK.
bool Transaction::Commit() {
    if (!begun_ || done_) return false;
    if (sqlite3_exec(db_, "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK) {
        LogEngineError(db_, module_, __LINE__);
        return false;
    }
    done_ = true;
    return true;
}

void LogEngineError(sqlite3* db, const std::string& module, int line) {
    WriteLog(module, line, sqlite3_errmsg(db));
}

// Puts a backslash before each backslash, percent and underscore, e.g. "50%_a" becomes "50\%\_a",
// so the text matches literally in a LIKE that declares ESCAPE '\'.
std::string EscapeLike(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 4);
    for (char c : text) {
        if (c == '\\' || c == '%' || c == '_') out += '\\';
        out += c;
    }
    return out;
}

// Empty numbers are skipped, and so is any number with no history row. A failure on one number is
// logged and the loop moves on to the next; the result is false if any number failed.
bool LinkHistory(sqlite3* db, int contactId, const std::string& name, const std::string& spell,
                 const std::vector<std::string>& numbers, const std::string& module) {
    ConnectionLock lock(db);
    bool ok = true;
    for (const std::string& number : numbers) {
        if (number.empty()) continue;
        int historyId = 0;
        {
            Statement find(db, "select id from history where number=?1 limit 1");
            if (!find.Ok() || !find.BindText(1, number)) {
                LogEngineError(db, module, __LINE__);
                ok = false;
                continue;
            }
            const int rc = sqlite3_step(find.Get());
            if (rc == SQLITE_ROW) {
                historyId = find.Int(0);
            } else if (rc != SQLITE_DONE) {
                LogEngineError(db, module, __LINE__);
                ok = false;
            }
        }
        // Zero also after a failed lookup step, so that number gets no update.
        if (historyId == 0) continue;
        Statement attach(db, "update history set contactId=?1, nickName=?2, spell=?3 where id=?4");
        if (!attach.Ok() || !attach.BindInt(1, contactId) || !attach.BindTexts({&name, &spell}, 2) ||
            !attach.BindInt(4, historyId) || sqlite3_step(attach.Get()) != SQLITE_DONE) {
            LogEngineError(db, module, __LINE__);
            ok = false;
        }
    }
    return ok;
}

// Matching no rows is not an error: the step still returns SQLITE_DONE and the result is true.
bool DetachHistory(sqlite3* db, int contactId, const std::string& module) {
    ConnectionLock lock(db);
    Statement detach(db, "update history set [nickName]='', [spell]='', contactId=0 where contactId=?1");
    if (!detach.Ok() || !detach.BindInt(1, contactId) || sqlite3_step(detach.Get()) != SQLITE_DONE) {
        LogEngineError(db, module, __LINE__);
        return false;
    }
    return true;
}

}  // namespace StoreSupport
