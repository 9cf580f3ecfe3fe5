/*
 * Reads and writes the remembered logins in the login table. Accounts opens its own short-lived
 * connection. Recent and Find go through SelectOne on the shared connection, which turns the
 * stored password back into plain text through PasswordProtect. Save clears recentLogin on every
 * row and sets it on the saved account, all inside one transaction. UpdatePassword and
 * ClearAutoLogin change existing rows in place.
 */
#include "stores/LoginStore.h"

#include <sqlite3.h>

#include <utility>

#include "app/ErrorLog.h"
#include "sqlite/SqliteDB.h"
#include "stores/PasswordProtect.h"
#include "stores/StoreSupport.h"

namespace {

// Finalises the statement however the function is left.
struct Statement {
    // sqlite3_finalize accepts a null statement, so the destructor is harmless when prepare never
    // ran.
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

// A NULL column gives an empty string.
std::string ColumnText(sqlite3_stmt* stmt, int column) {
    const unsigned char* text = sqlite3_column_text(stmt, column);
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

bool BindText(sqlite3_stmt* stmt, int index, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the text. That lets UpdatePassword bind the temporary
    // returned by Protect.
    return sqlite3_bind_text(stmt, index, text.c_str(), int(text.size()), SQLITE_TRANSIENT) == SQLITE_OK;
}

}  // namespace

LoginStore::LoginStore(SqliteDB& db, std::string module) : db_(db), module_(std::move(module)) {}

void LoginStore::LogDbError(int line) const {
    // When the shared connection is closed there is no engine text to log, so a fixed message is
    // used.
    const char* text = db_.Handle() != nullptr ? sqlite3_errmsg(db_.Handle()) : "database is not open";
    WriteLog(module_, line, text);
}

bool LoginStore::Accounts(std::vector<std::string>& accounts) const {
    sqlite3* db = SqliteDB::OpenShortLived(db_.GetPath(), module_);
    if (db == nullptr) return false;
    Statement st;
    if (sqlite3_prepare_v2(db, "select account from login", -1, &st.stmt, nullptr) != SQLITE_OK) {
        WriteLog(module_, __LINE__, sqlite3_errmsg(db));
        // This path has no closer, so the connection must be closed here by hand.
        sqlite3_close(db);
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(st.stmt)) == SQLITE_ROW) accounts.push_back(ColumnText(st.stmt, 0));
    if (rc != SQLITE_DONE) WriteLog(module_, __LINE__, sqlite3_errmsg(db));
    // The statement is finalised before sqlite3_close, which returns SQLITE_BUSY while statements
    // are still open. Clearing stmt keeps the destructor from finalising it a second time.
    sqlite3_finalize(st.stmt);
    st.stmt = nullptr;
    sqlite3_close(db);
    return rc == SQLITE_DONE;
}

// A null account means the statement has no parameter to bind.
std::optional<RememberedLogin> LoginStore::SelectOne(const char* sql, const std::string* account) const {
    if (!db_.IsOpen()) return std::nullopt;
    Statement st;
    if (sqlite3_prepare_v2(db_.Handle(), sql, -1, &st.stmt, nullptr) != SQLITE_OK ||
        (account != nullptr && !BindText(st.stmt, 1, *account))) {
        LogDbError(__LINE__);
        return std::nullopt;
    }
    const int rc = sqlite3_step(st.stmt);
    // No matching row quietly gives nullopt; only a real step error is logged.
    if (rc != SQLITE_ROW) {
        if (rc != SQLITE_DONE) LogDbError(__LINE__);
        return std::nullopt;
    }
    RememberedLogin row;
    row.account = ColumnText(st.stmt, 0);
    const std::string stored = ColumnText(st.stmt, 1);
    row.password = PasswordProtect::Unprotect(stored);
    // An empty stored value means nothing was stored. A non-empty value that is not in the
    // protected form was kept in clear text.
    row.storedInClear = !stored.empty() && !PasswordProtect::IsProtected(stored);
    // Only the value 1 counts as true, and so it is for autoLogin as well.
    row.rememberPwd = sqlite3_column_int(st.stmt, 2) == 1;
    row.autoLogin = sqlite3_column_int(st.stmt, 3) == 1;
    return row;
}

std::optional<RememberedLogin> LoginStore::Recent() const {
    return SelectOne(
        "select account, password, rememberPwd, autoLogin from login where recentLogin=1 limit 1", nullptr);
}

std::optional<RememberedLogin> LoginStore::Find(const std::string& account) const {
    return SelectOne("select account, password, rememberPwd, autoLogin from login where account=?1 limit 1",
                     &account);
}

bool LoginStore::Save(const std::string& account, const std::string& password, bool rememberPwd,
                      bool autoLogin) {
    if (!db_.IsOpen()) return false;
    // Automatic login needs the password, so it implies remembering it.
    const bool remember = rememberPwd || autoLogin;
    // When the password is not remembered an empty string is stored, which clears any earlier one.
    const std::string stored = remember ? PasswordProtect::Protect(password) : std::string();
    // The old recent row and the new one change together or not at all.
    Sql::ConnectionLock lock(db_.Handle());
    Sql::Transaction transaction(db_.Handle(), "SqliteDB");
    if (!transaction.Begun()) return false;
    if (!db_.Exec("update login set [recentLogin]=0")) return false;

    // Find runs on the same connection inside this transaction, and its answer chooses between
    // update and insert.
    const bool exists = Find(account).has_value();
    const char* sql = exists ? "update login set password=?2, rememberPwd=?3, autoLogin=?4, recentLogin=1 "
                               "where account=?1"
                             : "insert into login(account, password, rememberPwd, autoLogin, recentLogin) "
                               "values(?1, ?2, ?3, ?4, 1)";
    Statement st;
    if (sqlite3_prepare_v2(db_.Handle(), sql, -1, &st.stmt, nullptr) != SQLITE_OK ||
        !BindText(st.stmt, 1, account) || !BindText(st.stmt, 2, stored) ||
        sqlite3_bind_int(st.stmt, 3, remember ? 1 : 0) != SQLITE_OK ||
        sqlite3_bind_int(st.stmt, 4, autoLogin ? 1 : 0) != SQLITE_OK ||
        sqlite3_step(st.stmt) != SQLITE_DONE) {
        LogDbError(__LINE__);
        return false;
    }
    return transaction.Commit();
}

bool LoginStore::UpdatePassword(const std::string& account, const std::string& password) {
    if (!db_.IsOpen()) return false;
    Sql::ConnectionLock lock(db_.Handle());
    Statement st;
    // Only accounts whose password is remembered are changed. An unknown account, or one without a
    // remembered password, changes nothing and still returns true.
    if (sqlite3_prepare_v2(db_.Handle(), "update login set password=?2 where account=?1 and rememberPwd<>0",
                           -1, &st.stmt, nullptr) != SQLITE_OK ||
        !BindText(st.stmt, 1, account) || !BindText(st.stmt, 2, PasswordProtect::Protect(password)) ||
        sqlite3_step(st.stmt) != SQLITE_DONE) {
        LogDbError(__LINE__);
        return false;
    }
    return true;
}

bool LoginStore::ClearAutoLogin() {
    // Applies to every row, not just the recent one.
    return db_.Exec("update login set autoLogin=0");
}
