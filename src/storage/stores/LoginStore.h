#pragma once

#include <optional>
#include <string>
#include <vector>

class SqliteDB;

// One remembered login: a row of the `login` table with its password turned
// back from the stored (protected) form.
struct RememberedLogin {
    std::string account;
    std::string password;
    bool rememberPwd = false;
    bool autoLogin = false;
    bool storedInClear = false;  // the row still holds a password in plain text
};

// The remembered logins in "loginInfo.db". Every value reaches SQLite as a
// bound parameter. Failures are logged under the module given.
class LoginStore {
public:
    explicit LoginStore(SqliteDB& db, std::string module = "DlgLogin");

    // The remembered accounts, read over a short-lived connection
    // to the database file. False (logged) when that connection cannot be opened.
    bool Accounts(std::vector<std::string>& accounts) const;

    // The row of the last successful login; none when there is no such row.
    std::optional<RememberedLogin> Recent() const;

    // The row of this account; none when there is no such row.
    std::optional<RememberedLogin> Find(const std::string& account) const;

    // Makes this account the only recent one and stores its values. The password
    // is stored protected, and only when it is to be remembered; otherwise the
    // row keeps an empty password. False when the database refused.
    bool Save(const std::string& account, const std::string& password, bool rememberPwd, bool autoLogin);

    // Stores `password` (protected) in this account's row when the row remembers its
    // password, leaving its other values. False when the database refused.
    bool UpdatePassword(const std::string& account, const std::string& password);

    // No remembered login starts by itself any more (logging out). False when
    // the database refused (logged under "SqliteDB").
    bool ClearAutoLogin();

private:
    std::optional<RememberedLogin> SelectOne(const char* sql, const std::string* account) const;
    void LogDbError(int line) const;

    SqliteDB& db_;
    std::string module_;
};
