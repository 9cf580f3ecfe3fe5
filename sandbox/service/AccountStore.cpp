/*
 * Keeps the sandbox's accounts, SMS codes and call records in one SQLite file shared with the SIP
 * server, whose subscriber table is filled from the accounts. Open must succeed first: it opens or
 * creates the file, sets a busy timeout and runs both schemas, which create tables only when they
 * are missing. Every query goes through the local Statement wrapper, which throws
 * std::runtime_error on any SQLite error, so the public methods after Open report failures by
 * exception. Save rewrites the account row and then upserts its subscriber row, and Create does id
 * allocation, insert and Save inside one immediate transaction.
 */
#include "AccountStore.h"

#include <sqlite3.h>

#include <stdexcept>

namespace {

// Kamailio's own tables as its sqlite schema creates them (table versions included),
// so that auth_db can check SIP digests against `subscriber`.
const char kKamailioSchema[] =
    "CREATE TABLE IF NOT EXISTS version (id INTEGER PRIMARY KEY NOT NULL, table_name VARCHAR(32) NOT NULL, "
    "table_version INTEGER DEFAULT 0 NOT NULL, CONSTRAINT version_table_name_idx UNIQUE (table_name));"
    "INSERT OR IGNORE INTO version (table_name, table_version) VALUES ('version','1');"
    "CREATE TABLE IF NOT EXISTS subscriber (id INTEGER PRIMARY KEY NOT NULL, "
    "username VARCHAR(64) DEFAULT '' NOT NULL, domain VARCHAR(64) DEFAULT '' NOT NULL, "
    "password VARCHAR(64) DEFAULT '' NOT NULL, ha1 VARCHAR(128) DEFAULT '' NOT NULL, "
    "ha1b VARCHAR(128) DEFAULT '' NOT NULL, CONSTRAINT subscriber_account_idx UNIQUE (username, domain));"
    "CREATE INDEX IF NOT EXISTS subscriber_username_idx ON subscriber (username);"
    "INSERT OR IGNORE INTO version (table_name, table_version) VALUES ('subscriber','7');";

// A UNIQUE column in SQLite admits any number of NULLs, so calls stored with a NULL call_id never
// conflict with one another.
const char kSandboxSchema[] =
    "CREATE TABLE IF NOT EXISTS accounts (id INTEGER PRIMARY KEY, mobile TEXT UNIQUE NOT NULL, "
    "password TEXT NOT NULL, basic_fen INTEGER NOT NULL DEFAULT 0, gift_fen INTEGER NOT NULL DEFAULT 0, "
    "direct_minutes INTEGER NOT NULL DEFAULT 0, vip_until INTEGER NOT NULL DEFAULT 0, "
    "display_until INTEGER NOT NULL DEFAULT 0, autopay INTEGER NOT NULL DEFAULT 0, "
    "valid_until INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS sms_codes (phone TEXT PRIMARY KEY, code TEXT NOT NULL, "
    "expires INTEGER NOT NULL, failures INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS calls (id INTEGER PRIMARY KEY, call_id TEXT UNIQUE, account INTEGER NOT "
    "NULL, "
    "seconds INTEGER NOT NULL, minutes INTEGER NOT NULL, charged_fen INTEGER NOT NULL, at INTEGER NOT NULL);";

// The column order must match the indexes ReadAccount reads.
const char kAccountColumns[] =
    "id, mobile, password, basic_fen, gift_fen, direct_minutes, vip_until, display_until, autopay, "
    "valid_until";

// Prepares on construction and finalizes on destruction; copying is deleted so each statement is
// finalized exactly once. Every failing call throws with the connection's message.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) Fail();
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int index, int64_t value) {
        if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) Fail();
        return *this;
    }
    // SQLITE_TRANSIENT makes SQLite copy the text, so the bound string need not outlive the
    // statement.
    Statement& Bind(int index, const std::string& value) {
        if (sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT) !=
            SQLITE_OK) {
            Fail();
        }
        return *this;
    }
    // True while a row is available; throws on an error.
    bool Step() {
        // Call repeatedly to walk result rows; SQLITE_DONE means there are no more, and any other
        // code throws.
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) Fail();
        return false;
    }
    int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
    // A NULL column gives an empty string; the length comes from sqlite3_column_bytes, called
    // after the text so it measures the same conversion.
    std::string Text(int column) const {
        const unsigned char* text = sqlite3_column_text(stmt_, column);
        return text == nullptr ? std::string()
                               : std::string(reinterpret_cast<const char*>(text),
                                             static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
    }

private:
    [[noreturn]] void Fail() const { throw std::runtime_error(sqlite3_errmsg(db_)); }

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

Account ReadAccount(const Statement& s) {
    Account a;
    a.id = s.Int(0);
    a.mobile = s.Text(1);
    a.password = s.Text(2);
    a.basicFen = s.Int(3);
    a.giftFen = s.Int(4);
    a.directMinutes = s.Int(5);
    a.vipUntil = s.Int(6);
    a.displayUntil = s.Int(7);
    a.autopay = s.Int(8) != 0;
    a.validUntil = s.Int(9);
    return a;
}

// The where clause must use exactly one parameter, ?1; a non-null text pointer binds that text,
// otherwise number is bound. Only the first matching row is returned.
std::optional<Account> SelectAccount(sqlite3* db, const std::string& where, const std::string* text,
                                     int64_t number) {
    std::string sql = std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE " + where;
    Statement s(db, sql.c_str());
    if (text != nullptr) {
        s.Bind(1, *text);
    } else {
        s.Bind(1, number);
    }
    if (!s.Step()) return std::nullopt;
    return ReadAccount(s);
}

}  // namespace

AccountStore::~AccountStore() {
    sqlite3_close(db_);
}

// The domain is stored first because every later subscriber row uses it. On failure db_ may still
// hold a handle, which the destructor closes; sqlite3_close accepts null.
bool AccountStore::Open(const std::string& path, const std::string& sipDomain, std::string* error) {
    sipDomain_ = sipDomain;
    if (sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        *error = db_ != nullptr ? sqlite3_errmsg(db_) : "cannot open " + path;
        return false;
    }
    // Kamailio reads the same file.
    sqlite3_busy_timeout(db_, 5000);
    try {
        Exec(kKamailioSchema);
        Exec(kSandboxSchema);
    } catch (const std::exception& e) {
        *error = e.what();
        return false;
    }
    return true;
}

// sqlite3_exec runs several semicolon-separated statements in turn, which the schema strings rely
// on.
void AccountStore::Exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message != nullptr ? message : "sqlite error";
        sqlite3_free(message);
        throw std::runtime_error(text);
    }
}

bool AccountStore::Empty() {
    Statement s(db_, "SELECT count(*) FROM accounts");
    // count(*) always returns one row, so this is false only when accounts exist.
    return s.Step() && s.Int(0) == 0;
}

std::optional<Account> AccountStore::ById(int64_t id) {
    return SelectAccount(db_, "id = ?1", nullptr, id);
}

std::optional<Account> AccountStore::ByMobile(const std::string& mobile) {
    return SelectAccount(db_, "mobile = ?1", &mobile, 0);
}

// The mobile number is tried first, so a login that is both someone's mobile and another account's
// number resolves to the mobile's owner. Up to 18 digits always fit in int64_t, which keeps
// std::stoll from throwing; e.g. "10001", not a stored mobile, becomes ById(10001).
std::optional<Account> AccountStore::ByLogin(const std::string& login) {
    if (auto byMobile = ByMobile(login)) return byMobile;
    if (login.empty() || login.size() > 18 || login.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    return ById(std::stoll(login));
}

Account AccountStore::Create(Account account) {
    // Takes the write lock at once, so no other writer can read the same max(id) between the
    // select and the insert.
    Exec("BEGIN IMMEDIATE");
    try {
        // The two-argument max is a scalar floor over the aggregate: an empty table gives 10001,
        // and a highest id of 10005 gives 10006.
        Statement next(db_, "SELECT max(10000, coalesce(max(id), 0)) + 1 FROM accounts");
        next.Step();
        account.id = next.Int(0);
        Statement insert(db_, "INSERT INTO accounts (id, mobile, password) VALUES (?1, ?2, ?3)");
        insert.Bind(1, account.id).Bind(2, account.mobile).Bind(3, account.password).Step();
        // Writes the remaining fields and the subscriber row inside the same transaction.
        Save(account);
        Exec("COMMIT");
    } catch (...) {
        // The rollback's own result is ignored and the original exception is rethrown.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    return account;
}

void AccountStore::Save(const Account& a) {
    Statement s(db_,
                "UPDATE accounts SET mobile=?2, password=?3, basic_fen=?4, gift_fen=?5, direct_minutes=?6, "
                "vip_until=?7, display_until=?8, autopay=?9, valid_until=?10 WHERE id=?1");
    s.Bind(1, a.id).Bind(2, a.mobile).Bind(3, a.password).Bind(4, a.basicFen).Bind(5, a.giftFen);
    s.Bind(6, a.directMinutes).Bind(7, a.vipUntil).Bind(8, a.displayUntil).Bind(9, a.autopay ? 1 : 0);
    s.Bind(10, a.validUntil).Step();
    SaveSubscriber(a);
}

void AccountStore::SaveSubscriber(const Account& a) {
    Statement s(db_,
                "INSERT INTO subscriber (username, domain, password) VALUES (?1, ?2, ?3) "
                "ON CONFLICT (username, domain) DO UPDATE SET password = excluded.password");
    // The SIP user name is the account id in decimal and the domain comes from Open; an existing
    // row only gets its password replaced.
    s.Bind(1, std::to_string(a.id)).Bind(2, sipDomain_).Bind(3, a.password).Step();
}

void AccountStore::PutCode(const std::string& phone, const SmsCode& code) {
    // OR REPLACE keeps one code per phone; a new code overwrites the old one along with its
    // failure count.
    Statement s(db_,
                "INSERT OR REPLACE INTO sms_codes (phone, code, expires, failures) VALUES (?1, ?2, ?3, ?4)");
    s.Bind(1, phone).Bind(2, code.code).Bind(3, code.expires).Bind(4, code.failures).Step();
}

std::optional<SmsCode> AccountStore::Code(const std::string& phone) {
    Statement s(db_, "SELECT code, expires, failures FROM sms_codes WHERE phone = ?1");
    s.Bind(1, phone);
    if (!s.Step()) return std::nullopt;
    SmsCode code;
    code.code = s.Text(0);
    code.expires = s.Int(1);
    code.failures = static_cast<int>(s.Int(2));
    return code;
}

void AccountStore::DropCode(const std::string& phone) {
    Statement s(db_, "DELETE FROM sms_codes WHERE phone = ?1");
    s.Bind(1, phone).Step();
}

void AccountStore::RecordCall(const std::string& callId, int64_t account, int64_t seconds, int64_t minutes,
                              int64_t chargedFen, int64_t at) {
    Statement s(db_,
                "INSERT INTO calls (call_id, account, seconds, minutes, charged_fen, at) "
                "VALUES (nullif(?1, ''), ?2, ?3, ?4, ?5, ?6)");
    s.Bind(1, callId)
        .Bind(2, account)
        .Bind(3, seconds)
        .Bind(4, minutes)
        .Bind(5, chargedFen)
        .Bind(6, at)
        .Step();
}

// An empty id is never found, because it was stored as NULL and "= ?1" never matches NULL.
bool AccountStore::HasCall(const std::string& callId) {
    Statement s(db_, "SELECT 1 FROM calls WHERE call_id = ?1");
    s.Bind(1, callId);
    return s.Step();
}
