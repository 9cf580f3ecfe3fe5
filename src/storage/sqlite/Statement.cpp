#include "sqlite/Statement.h"

#include "app/ErrorLog.h"

namespace Sql {

Statement::Statement(sqlite3* db, const std::string& sql) {
    if (db != nullptr) sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr);
}

bool Statement::BindTexts(std::initializer_list<const std::string*> texts, int first) {
    int index = first;
    for (const std::string* text : texts) {
        if (!BindText(index++, *text)) return false;
    }
    return true;
}

bool Statement::BindText(int index, const std::string& text) {
    return sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) ==
           SQLITE_OK;
}

bool Statement::BindInt(int index, int value) {
    return sqlite3_bind_int(stmt_, index, value) == SQLITE_OK;
}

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

}  // namespace Sql
