#include "sqlite/SqliteDB.h"

#include <sqlite3.h>

#include <sys/stat.h>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <initializer_list>

#include "app/AppConfig.h"
#include "app/ErrorLog.h"
#include "sqlite/AreaCodes.h"
#include "sqlite/PinyinCollation.h"
#include "sqlite/Respell.h"
#include "sqlite/Schemas.h"
#include "sqlite/Statement.h"

namespace {

const char kModule[] = "SqliteDB";
const char kNotOpen[] = "数据库没有打开";
const char kOpenFailed[] = "open sqlite database failed:";

// A writer that meets another connection's write lock waits this long before
// it gives up, so that a save running elsewhere does not make a save fail.
std::atomic<int> busyTimeoutMs{5000};

const char kSeededName[] = "Quelmi客服";
const char kSeededSpell[] = "QuelmiKeFu";

const std::array<const char*, 5> kPhoneColumns = {"phone1", "phone2", "phone3", "phone4", "phone5"};
const std::array<const char*, 5> kCityColumns = {"city1", "city2", "city3", "city4", "city5"};

using Sql::ConnectionLock;
using Sql::Statement;

// Opens a connection read-write, creating the file when it is missing, registers
// PINYIN and makes sure the file really is a database (the engine reads a file
// only at its first statement, so a damaged file would otherwise "open").
sqlite3* OpenConnection(const std::string& path, const std::string& module) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc == SQLITE_OK) rc = RegisterPinyinCollation(db);
    if (rc == SQLITE_OK) rc = sqlite3_busy_timeout(db, busyTimeoutMs.load());
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "PRAGMA schema_version;", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        WriteLog(module, __LINE__, kOpenFailed + path);
        sqlite3_close_v2(db);
        return nullptr;
    }
    return db;
}

// Logs the connection's latest error text.
void LogEngineError(sqlite3* db) {
    QUELMI_LOG(kModule, sqlite3_errmsg(db));
}

// Runs statements on an open connection; an engine error is logged with its text.
bool ExecOn(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        QUELMI_LOG(kModule, error != nullptr ? error : sqlite3_errstr(sqlite3_errcode(db)));
        sqlite3_free(error);
        return false;
    }
    return true;
}

// Ends a transaction that failed half-way. After some errors the engine has
// already rolled back by itself; the "no transaction" reply is then expected.
void Rollback(sqlite3* db) {
    sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
}

// Locations an older version stored with a municipality's or special region's name
// twice ("北京北京") show it once, in one transaction; a failure is logged and
// changes nothing.
void MendDoubledCities(sqlite3* db) {
    std::string sql = "BEGIN;";
    const char* doubled = "('北京北京','上海上海','天津天津','重庆重庆','香港香港','澳门澳门')";
    auto mend = [&](const char* table, const char* column) {
        sql += std::string("update ") + table + " set " + column + "=substr(" + column + ",1,2) where " +
               column + " in " + doubled + ";";
    };
    for (const char* column : {"defaultCity", "city1", "city2", "city3", "city4", "city5"})
        mend("contact", column);
    mend("history", "city");
    sql += "COMMIT;";
    if (!ExecOn(db, sql.c_str())) Rollback(db);
}

bool TableExists(sqlite3* db, const std::string& table) {
    Statement stmt(db, "select count(*) from sqlite_master where type='table' and name=?");
    return stmt.Ok() && stmt.BindTexts({&table}) && sqlite3_step(stmt.Get()) == SQLITE_ROW &&
           sqlite3_column_int(stmt.Get(), 0) > 0;
}

enum class Creation { Created, Existed, Failed };

Creation CreateTable(sqlite3* db, const char* schema, const std::string& table) {
    ConnectionLock lock(db);
    if (sqlite3_exec(db, schema, nullptr, nullptr, nullptr) == SQLITE_OK) return Creation::Created;
    // An existing table is the normal case for an existing file: not a failure.
    const std::string error = sqlite3_errmsg(db);
    if (TableExists(db, table)) return Creation::Existed;
    QUELMI_LOG(kModule, error);
    return Creation::Failed;
}

// Inserts the built-in area-code rows in their order (ids 1..323 on a new table).
bool FillAreaCodes(sqlite3* db) {
    ConnectionLock lock(db);
    Statement insert(db, "insert into areaCode values(NULL, ?, ?, ?)");
    if (!insert.Ok()) {
        LogEngineError(db);
        return false;
    }
    for (const AreaCodeRow& row : AreaCodes::Rows()) {
        sqlite3_reset(insert.Get());
        const std::string province = row.province, city = row.city, code = row.code;
        if (!insert.BindTexts({&province, &city, &code}) || sqlite3_step(insert.Get()) != SQLITE_DONE) {
            LogEngineError(db);
            return false;
        }
    }
    return true;
}

// The customer-service contact of a new address book; its number and location
// come from the configuration and the built-in area-code rows.
bool InsertSeededContact(sqlite3* db) {
    ConnectionLock lock(db);
    const std::string number = AppConfig::Get().supportNumber;
    const std::string city = AreaCodes::LocationOf(number);
    const std::string name = kSeededName, spell = kSeededSpell;
    Statement insert(db,
                     "insert into contact (userGroup, nickName, spell, defaultCity, defaultPhone, phone1, "
                     "city1) values('system', ?, ?, ?, ?, ?, ?)");
    if (!insert.Ok() || !insert.BindTexts({&name, &spell, &city, &number, &number, &city}) ||
        sqlite3_step(insert.Get()) != SQLITE_DONE) {
        LogEngineError(db);
        return false;
    }
    return true;
}

}  // namespace

SqliteDB::ConnectionCache::~ConnectionCache() = default;

SqliteDB::SqliteDB() = default;

SqliteDB::~SqliteDB() {
    Close();
}

std::string SqliteDB::Quote(const std::string& text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '\'';
    for (char c : text) {
        if (c == '\'') quoted += '\'';
        quoted += c;
    }
    quoted += '\'';
    return quoted;
}

sqlite3* SqliteDB::OpenShortLived(const std::string& path, const std::string& module) {
    return OpenConnection(path, module);
}

bool SqliteDB::Open(const std::string& path) {
    Close();
    path_ = path;
    db_ = OpenConnection(path, kModule);
    return db_ != nullptr;
}

void SqliteDB::Close() {
    {
        std::lock_guard<std::mutex> lock(cachesMutex_);
        for (const auto& cache : caches_) {
            if (cache) cache->Forget();
        }
    }
    if (db_ != nullptr) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

bool SqliteDB::Exec(const std::string& sql) {
    if (db_ == nullptr) {
        QUELMI_LOG(kModule, kNotOpen);
        return false;
    }
    return ExecOn(db_, sql.c_str());
}

bool SqliteDB::OpenAreaCodeDb(const std::string& path) {
    if (!Open(path)) return false;
    // The table is created and filled in one transaction: a fill that fails leaves
    // no table behind, so the next start creates and fills it again.
    if (!Exec("BEGIN;")) return false;
    if (CreateTable(db_, Schemas::kAreaCode, "areaCode") != Creation::Created) {
        Rollback(db_);
        return false;
    }
    if (!FillAreaCodes(db_) || !Exec("COMMIT;")) {
        Rollback(db_);
        return false;
    }
    return true;
}

void SqliteDB::SetBusyTimeout(int milliseconds) {
    busyTimeoutMs.store(milliseconds);
}

void SqliteDB::UseWriteAheadLog() {
    Exec("PRAGMA journal_mode = WAL;");
    Exec("PRAGMA synchronous = NORMAL;");
}

bool SqliteDB::OpenLoginDb(const std::string& path) {
    if (!Open(path)) return false;
    UseWriteAheadLog();
    return CreateTable(db_, Schemas::kLogin, "login") == Creation::Created;
}

bool SqliteDB::OpenContactDb(const std::string& path) {
    if (!Open(path)) return false;
    UseWriteAheadLog();
    // Both tables and the seeded contact are created in one transaction: a failed
    // seed leaves no half-made file behind, and the next opening tries again.
    if (!Exec("BEGIN;")) return false;
    const Creation contact = CreateTable(db_, Schemas::kContact, "contact");
    if (contact != Creation::Created) {
        Rollback(db_);
        // Names stored by an older version with "?" for characters it could not
        // spell get their spelling now; a failure is logged there and the file
        // stays usable.
        if (contact == Creation::Existed) {
            RespellNames(db_);
            MendDoubledCities(db_);
        }
        return false;
    }
    if (!InsertSeededContact(db_) || CreateTable(db_, Schemas::kHistory, "history") != Creation::Created ||
        !Exec("COMMIT;")) {
        Rollback(db_);
        return false;
    }
    return true;
}

namespace {

bool FileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// "<path>.damaged-YYYYMMDD-HHMMSS", with "-2", "-3"... when that name is taken.
std::string SetAsideName(const std::string& path) {
    char stamp[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = path + ".damaged-" + stamp;
    std::string name = base;
    for (int n = 2; FileExists(name) && n < 1000; ++n) name = base + "-" + std::to_string(n);
    return name;
}

// True when the engine's quick check of the open file answers "ok".
bool PassesQuickCheck(sqlite3* db) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check;", -1, &stmt, nullptr) != SQLITE_OK) return false;
    bool ok = sqlite3_step(stmt) == SQLITE_ROW;
    if (ok) {
        const unsigned char* text = sqlite3_column_text(stmt, 0);
        ok = text != nullptr && std::string(reinterpret_cast<const char*>(text)) == "ok";
    }
    sqlite3_finalize(stmt);
    return ok;
}

}  // namespace

SqliteDB::ContactDbState SqliteDB::OpenContactDbRecovering(const std::string& path, std::string& setAside) {
    return OpenRecovering(path, setAside, &SqliteDB::OpenContactDb, {"contact", "history"});
}

SqliteDB::ContactDbState SqliteDB::OpenLoginDbRecovering(const std::string& path, std::string& setAside) {
    return OpenRecovering(path, setAside, &SqliteDB::OpenLoginDb, {"login"});
}

SqliteDB::ContactDbState SqliteDB::OpenRecovering(const std::string& path, std::string& setAside,
                                                  bool (SqliteDB::*create)(const std::string&),
                                                  std::initializer_list<const char*> tables) {
    setAside.clear();
    if (!FileExists(path)) {
        if ((this->*create)(path)) return ContactDbState::Created;
        return IsOpen() ? ContactDbState::Opened : ContactDbState::Failed;
    }
    bool sound = Open(path) && PassesQuickCheck(db_);
    if (sound) {
        if ((this->*create)(path)) return ContactDbState::Created;  // a sound file without tables
        sound = IsOpen();
        for (const char* table : tables) sound = sound && TableExists(db_, table);
        if (sound) return ContactDbState::Opened;
    }
    Close();
    WriteLog(kModule, __LINE__, "damaged database:" + path);
    const std::string aside = SetAsideName(path);
    if (std::rename(path.c_str(), aside.c_str()) != 0) {
        WriteLog(kModule, __LINE__, "rename failed:" + path);
        return ContactDbState::Failed;
    }
    // The log and shared-memory files belong to the damaged file, not to the new one.
    for (const char* suffix : {"-wal", "-shm"}) {
        const std::string from = path + suffix;
        if (FileExists(from)) std::rename(from.c_str(), (aside + suffix).c_str());
    }
    setAside = aside;
    if (!(this->*create)(path)) {
        Close();
        return ContactDbState::Failed;
    }
    return ContactDbState::Recovered;
}

std::string SqliteDB::SelectText(const std::string& column, const std::string& table,
                                 const std::string& condition) {
    Statement stmt(db_, "select distinct " + column + " from " + table + " where " + condition + " limit 1");
    if (!stmt.Ok() || sqlite3_step(stmt.Get()) != SQLITE_ROW) return {};
    return stmt.Text(0);
}

int SqliteDB::SelectInt(const std::string& column, const std::string& table, const std::string& condition) {
    Statement stmt(db_, "select " + column + " from " + table + " where " + condition + " limit 1");
    if (!stmt.Ok() || sqlite3_step(stmt.Get()) != SQLITE_ROW) return 0;
    return sqlite3_column_int(stmt.Get(), 0);
}

std::string SqliteDB::CityOfPhone(int contactId, const std::string& number) {
    Statement stmt(db_,
                   "select phone1, phone2, phone3, phone4, phone5, city1, city2, city3, city4, city5 from "
                   "contact where id=" +
                       std::to_string(contactId));
    if (!stmt.Ok() || sqlite3_step(stmt.Get()) != SQLITE_ROW) return {};
    for (int slot = 0; slot < 5; ++slot) {
        if (stmt.Text(slot) == number) return stmt.Text(slot + 5);
    }
    return {};
}

void SqliteDB::AddPhoneToContact(const std::string& number, const std::string& city, int contactId) {
    if (number.empty()) return;  // nothing to add, and it must not blank out the fifth number
    ConnectionLock lock(db_);
    const std::string id = std::to_string(contactId);
    size_t slot = kPhoneColumns.size() - 1;  // all five taken: the fifth is overwritten
    {
        Statement stmt(db_, "select phone1, phone2, phone3, phone4, phone5 from contact where id=" + id);
        if (!stmt.Ok() || sqlite3_step(stmt.Get()) != SQLITE_ROW) return;
        bool emptyFound = false;
        for (size_t i = 0; i < kPhoneColumns.size(); ++i) {
            const std::string phone = stmt.Text(static_cast<int>(i));
            if (phone == number) return;
            if (!emptyFound && phone.empty()) {
                slot = i;
                emptyFound = true;
            }
        }
    }
    std::string sql =
        std::string("update contact set [") + kPhoneColumns[slot] + "]=?1, [" + kCityColumns[slot] + "]=?2";
    if (slot == 0) sql += ", [defaultPhone]=?1, [defaultCity]=?2";
    sql += " where id=" + id;
    Statement update(db_, sql);
    if (!update.Ok() || !update.BindTexts({&number, &city}) || sqlite3_step(update.Get()) != SQLITE_DONE) {
        LogEngineError(db_);
    }
}

int SqliteDB::PhoneCount(const std::string& name) {
    Statement stmt(db_,
                   "select phone1, phone2, phone3, phone4, phone5 from contact where nickName=? limit 1");
    if (!stmt.Ok() || !stmt.BindTexts({&name}) || sqlite3_step(stmt.Get()) != SQLITE_ROW) return 0;
    int count = 0;
    for (int slot = 0; slot < 5; ++slot) {
        if (!stmt.Text(slot).empty()) ++count;
    }
    return count;
}
