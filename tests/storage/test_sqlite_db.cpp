/*
 * Tests SqliteDB, which opens the area-code, login and contact databases. On a fresh file it
 * creates their tables and built-in rows, and on an old contact file it updates the stored values.
 * It also offers Exec, select and contact helpers that log failures through the test environment's
 * log. The open functions return true when they created the tables and false both on failure and
 * on an existing file; IsOpen tells these apart. Later tests install SQLite hooks to force
 * failures and to watch lock waits: an authorizer added through an auto extension, and a VFS whose
 * sleep is counted.
 */
#include "sqlite/SqliteDB.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "StorageTestEnv.h"
#include "pinyin/Pinyin.h"
#include "sqlite/AreaCodes.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;
using Record = StorageTestEnv::Record;

// The exact text that SQLite keeps in sqlite_master for each table, tabs and spacing included, so
// any change to the created schema fails the comparison.
const char kAreaCodeSchema[] =
    "CREATE TABLE [areaCode]([id] integer primary key, [province] varchar(20) not null, [city] varchar(20) "
    "not null, [code] varchar(10))";
const char kLoginSchema[] =
    "CREATE TABLE [login]([id] integer primary key, [account] varchar(20) unique not null, [password] "
    "varchar(20) not null, [rememberPwd] integer default 0, [autoLogin] integer default 0, [recentLogin] "
    "integer default 0)";
const char kContactSchema[] =
    "CREATE TABLE [contact]([id] integer primary key, [userGroup] varchar(10) default user, [nickName] "
    "varchar(20), [spell] varchar(50), \t\t\t [defaultCity] varchar(50), [defaultPhone] varchar(15), "
    "[phone1] varchar(15), [city1] varchar(50), [phone2] varchar(15), [city2] varchar(50), \t\t\t [phone3] "
    "varchar(15), [city3] varchar(50), [phone4] varchar(15), [city4] varchar(50), [phone5] varchar(15), "
    "[city5] varchar(50), \t\t\t [qq] varchar(15), [email] varchar(50), [remark] text, [headImage] text)";
const char kHistorySchema[] =
    "CREATE TABLE [history]([id] integer primary key, [contactId] integer, [nickName] varchar(20), \t\t\t "
    "[number] varchar(15), [spell] varchar(50), [city] varchar(50), [startTime] datetime, [duration] "
    "varchar(10))";

// The table name is pasted into the query as it is, so only fixed table names are passed.
std::string SchemaOf(sqlite3* db, const std::string& table) {
    return QueryText(db, "select sql from sqlite_master where type='table' and name='" + table + "'");
}

// Counts rows through the raw handle, bypassing SqliteDB's own helpers.
int CountRows(sqlite3* db, const std::string& table) {
    return std::stoi(QueryText(db, "select count(*) from " + table));
}

// Inserts a user contact with the given name and five numbers and locations; returns its id.
int AddContact(SqliteDB& db, const std::string& name, const std::vector<std::string>& phones,
               const std::vector<std::string>& cities = {"", "", "", "", ""}) {
    // Builds one insert that names userGroup, nickName, spell and five phone and city pairs. Every
    // value goes through SqliteDB::Quote, and the spell comes from SpellName. phones and cities
    // must each hold at least five entries.
    std::string sql = "insert into contact (userGroup, nickName, spell";
    for (int i = 1; i <= 5; ++i) sql += ", phone" + std::to_string(i) + ", city" + std::to_string(i);
    sql += ") values('user', " + SqliteDB::Quote(name) + ", " + SqliteDB::Quote(SpellName(name));
    for (size_t i = 0; i < 5; ++i)
        sql += ", " + SqliteDB::Quote(phones[i]) + ", " + SqliteDB::Quote(cities[i]);
    sql += ")";
    EXPECT_TRUE(db.Exec(sql));
    // The rowid of the last successful insert on this connection, so a failed insert would give
    // the id of an earlier row.
    return static_cast<int>(sqlite3_last_insert_rowid(db.Handle()));
}

class SqliteDBTest : public ::testing::Test {
protected:
    StorageTestEnv env;
};

TEST_F(SqliteDBTest, FreshFolderCreatesTheFourSchemasAndTheirContent) {
    // The seeded support contact takes this number, and its location is looked up from it.
    env.SetSupportNumber("075526880000");
    SqliteDB areaCode, login, contact;
    ASSERT_TRUE(areaCode.OpenAreaCodeDb(env.PathOf("areaCode.db")));
    ASSERT_TRUE(login.OpenLoginDb(env.PathOf("loginInfo.db")));
    ASSERT_TRUE(contact.OpenContactDb(env.PathOf("contact.db")));

    EXPECT_EQ(SchemaOf(areaCode.Handle(), "areaCode"), kAreaCodeSchema);
    EXPECT_EQ(SchemaOf(login.Handle(), "login"), kLoginSchema);
    EXPECT_EQ(SchemaOf(contact.Handle(), "contact"), kContactSchema);
    EXPECT_EQ(SchemaOf(contact.Handle(), "history"), kHistorySchema);

    // The area-code table holds the built-in rows in order, ids 1..323.
    const Rows filled =
        QueryRows(areaCode.Handle(), "select id, province, city, code from areaCode order by id");
    // Ids follow the order of AreaCodes::Rows(), starting at 1.
    ASSERT_EQ(filled.size(), AreaCodes::kRowCount);
    for (size_t i = 0; i < filled.size(); ++i) {
        const AreaCodeRow& row = AreaCodes::Rows()[i];
        EXPECT_EQ(filled[i],
                  (std::vector<std::string>{std::to_string(i + 1), row.province, row.city, row.code}));
    }
    EXPECT_EQ(CountRows(login.Handle(), "login"), 0);
    EXPECT_EQ(CountRows(contact.Handle(), "history"), 0);

    // Exactly one contact: the customer-service contact; the other columns keep their defaults.
    EXPECT_EQ(QueryRows(contact.Handle(),
                        "select id, userGroup, nickName, spell, defaultCity, defaultPhone, phone1, city1, "
                        "phone2, city5, qq, remark from contact"),
              (Rows{{"1", "system", "Quelmi客服", "QuelmiKeFu", "广东深圳", "075526880000", "075526880000",
                     "广东深圳", "<null>", "<null>", "<null>", "<null>"}}));
    // A contact made without a group takes the bare-word default "user".
    ASSERT_TRUE(contact.Exec("insert into contact (nickName) values('x')"));
    EXPECT_EQ(QueryText(contact.Handle(), "select userGroup from contact where nickName='x'"), "user");

    // The login and contact files write ahead to a log and sync it at checkpoints
    // (NORMAL): a crash loses at most the latest commits, never the file's
    // consistency. The area-code file, written once, keeps the rollback journal.
    EXPECT_EQ(QueryText(login.Handle(), "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(QueryText(contact.Handle(), "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(QueryText(login.Handle(), "PRAGMA synchronous"), "1");
    EXPECT_EQ(QueryText(contact.Handle(), "PRAGMA synchronous"), "1");
    EXPECT_EQ(QueryText(areaCode.Handle(), "PRAGMA journal_mode"), "delete");
    EXPECT_NE(QueryText(areaCode.Handle(), "PRAGMA synchronous"), "0");
    // Creating tables is the success case, so nothing is logged.
    EXPECT_TRUE(env.LogRecords().empty());
}

TEST_F(SqliteDBTest, SeededContactLocationComesFromTheConfiguredNumber) {
    const struct {
        const char* number;
        const char* city;
    } cases[] = {
        {"075526880000", "广东深圳"}, {"01058886666", "北京"}, {"051788886666", "江苏淮阴"},
        {"072488886666", "湖北荆门"}, {"85223456789", "香港"}, {"083088886666", "四川泸州"},
        {"042488886666", ""},         {"4008001234", ""},      {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        env.SetSupportNumber(c.number);
        // Each number gets its own file, so every opening creates and seeds afresh.
        const std::string path = env.PathOf(std::string("contact-") + c.number + ".db");
        SqliteDB db;
        ASSERT_TRUE(db.OpenContactDb(path));
        EXPECT_EQ(QueryRows(db.Handle(), "select defaultPhone, phone1, defaultCity, city1 from contact"),
                  (Rows{{c.number, c.number, c.city, c.city}}));
    }
}

TEST_F(SqliteDBTest, SecondStartCreatesAndInsertsNothing) {
    {
        SqliteDB areaCode, login, contact;
        ASSERT_TRUE(areaCode.OpenAreaCodeDb(env.PathOf("areaCode.db")));
        ASSERT_TRUE(login.OpenLoginDb(env.PathOf("loginInfo.db")));
        ASSERT_TRUE(contact.OpenContactDb(env.PathOf("contact.db")));
        // Even emptied tables must not be filled or seeded again.
        ASSERT_TRUE(areaCode.Exec("delete from areaCode where id > 1"));
        ASSERT_TRUE(contact.Exec("delete from contact"));
    }
    for (int start = 2; start <= 3; ++start) {
        SCOPED_TRACE(start);
        SqliteDB areaCode, login, contact;
        // false here means the tables already existed, which IsOpen confirms.
        EXPECT_FALSE(areaCode.OpenAreaCodeDb(env.PathOf("areaCode.db")));
        EXPECT_FALSE(login.OpenLoginDb(env.PathOf("loginInfo.db")));
        EXPECT_FALSE(contact.OpenContactDb(env.PathOf("contact.db")));
        // The connections stay open and usable.
        ASSERT_TRUE(areaCode.IsOpen() && login.IsOpen() && contact.IsOpen());
        // Only row 1 remains and no contact returns, so built-in rows are inserted only when the
        // tables are created.
        EXPECT_EQ(CountRows(areaCode.Handle(), "areaCode"), 1);
        EXPECT_EQ(CountRows(contact.Handle(), "contact"), 0);
        EXPECT_EQ(CountRows(contact.Handle(), "history"), 0);
        EXPECT_EQ(areaCode.SelectText("city", "areaCode", "id=1"), "北京");
    }
    // An existing table is the normal case, not a failure.
    EXPECT_TRUE(env.LogRecords().empty());
}

// A file written before every ideograph had a spelling: its "?" spellings are
// respelled when it is opened, once.
TEST_F(SqliteDBTest, OpeningAnOldContactFileRespellsItsQuestionMarksOnce) {
    const std::string path = env.PathOf("contact.db");
    {
        sqlite3* old = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &old), SQLITE_OK);
        // An old file whose spellings hold "?": 王玥 and its history row have "Wang?", and the emoji
        // name has "XiaoMing?".
        const std::string sql = std::string(kContactSchema) + ";" + kHistorySchema +
                                ";insert into contact(id, nickName, spell) values(5, '王玥', 'Wang?'), "
                                "(6, '小明\xF0\x9F\x98\x80', 'XiaoMing?'), (7, '张三', 'ZhangSan');"
                                "insert into history(id, contactId, nickName, number, spell) values(1, 5, "
                                "'王玥', '13800138000', 'Wang?')";
        EXPECT_EQ(sqlite3_exec(old, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(old);
    }
    // The emoji still cannot be spelled, so row 6 keeps its "?".
    const Rows respelled = {{"5", "WangYue"}, {"6", "XiaoMing?"}, {"7", "ZhangSan"}};
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        SqliteDB db;
        EXPECT_FALSE(db.OpenContactDb(path));  // the tables existed
        ASSERT_TRUE(db.IsOpen());
        // sqlite3_total_changes counts the rows this connection changed. The first opening changes
        // 2 rows, contact 5 and its history row. The second opening changes none, because no "?"
        // is left that can be respelled.
        EXPECT_EQ(sqlite3_total_changes(db.Handle()), opening == 1 ? 2 : 0);
        EXPECT_EQ(QueryRows(db.Handle(), "select id, spell from contact order by id"), respelled);
        EXPECT_EQ(QueryText(db.Handle(), "select spell from history where id=1"), "WangYue");
    }
    EXPECT_TRUE(env.LogRecords().empty());
}

TEST_F(SqliteDBTest, OpeningAnOldContactFileShowsAMunicipalitysNameOnce) {
    const std::string path = env.PathOf("contact.db");
    {
        sqlite3* old = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &old), SQLITE_OK);
        // Old locations repeat a municipality's name, as in 北京北京 or 香港香港. A province and city pair
        // such as 广东深圳 is not a repeat.
        const std::string sql =
            std::string(kContactSchema) + ";" + kHistorySchema +
            ";insert into contact(id, nickName, spell, defaultCity, city1, city3) values(1, 'A', 'A', "
            "'北京北京', "
            "'北京北京', '重庆重庆'), (2, 'B', 'B', '广东深圳', '广东深圳', '香港香港');"
            "insert into history(id, number, city) values(1, '01088886666', '天津天津'), (2, '1', '北京')";
        EXPECT_EQ(sqlite3_exec(old, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(old);
    }
    SqliteDB db;
    EXPECT_FALSE(db.OpenContactDb(path));  // the tables existed
    ASSERT_TRUE(db.IsOpen());
    // Each doubled name is cut to one copy in every city column, and the province and city pair
    // stays as it was.
    EXPECT_EQ(QueryRows(db.Handle(), "select id, defaultCity, city1, city3 from contact order by id"),
              (Rows{{"1", "北京", "北京", "重庆"}, {"2", "广东深圳", "广东深圳", "香港"}}));
    // History cities are shortened too, and a name already single stays as it is.
    EXPECT_EQ(QueryRows(db.Handle(), "select city from history order by id"), (Rows{{"天津"}, {"北京"}}));
    EXPECT_TRUE(env.LogRecords().empty());
}

using Opener = bool (SqliteDB::*)(const std::string&);
// Lets one loop run the same checks through each of the three open functions.
const struct {
    const char* name;
    Opener open;
} kOpeners[] = {
    {"areaCode.db", &SqliteDB::OpenAreaCodeDb},
    {"loginInfo.db", &SqliteDB::OpenLoginDb},
    {"contact.db", &SqliteDB::OpenContactDb},
};

TEST_F(SqliteDBTest, UnopenableFileIsLoggedAndTheProgramGoesOn) {
    // 4096 bytes that are not an SQLite file, so the opening fails and the file must stay byte for
    // byte.
    const std::string garbage(4096, 'Q');
    for (bool corrupt : {false, true}) {
        for (const auto& opener : kOpeners) {
            SCOPED_TRACE(std::string(opener.name) + (corrupt ? " corrupt" : " unwritable folder"));
            StorageTestEnv local;
            // Either a path in a folder that cannot be written or a corrupt file in a writable
            // one.
            const std::string path = corrupt ? local.PathOf(opener.name) : local.UnwritablePath(opener.name);
            if (corrupt) WriteFile(path, garbage);

            SqliteDB db;
            EXPECT_FALSE((db.*opener.open)(path));
            EXPECT_FALSE(db.IsOpen());
            // GetPath keeps the requested path even when opening failed.
            EXPECT_EQ(db.GetPath(), path);
            // Every later use fails quietly; only Exec says that the database is not open.
            EXPECT_FALSE(db.Exec("select 1"));
            EXPECT_EQ(db.SelectText("1", "sqlite_master", "1"), "");
            EXPECT_EQ(db.SelectInt("1", "sqlite_master", "1"), 0);
            EXPECT_EQ(db.CityOfPhone(1, "1"), "");
            EXPECT_EQ(db.PhoneCount("x"), 0);
            db.AddPhoneToContact("1", "x", 1);
            // Exactly two records: the open failure and one not-open message from Exec. The select
            // and contact helpers add none.
            EXPECT_EQ(local.LogRecords(),
                      (std::vector<Record>{{"SqliteDB", "open sqlite database failed:" + path},
                                           {"SqliteDB", "数据库没有打开"}}));
            // The user's damaged file is left as it was.
            if (corrupt) {
                EXPECT_EQ(ReadFile(path), garbage);
            }
        }
    }
}

TEST_F(SqliteDBTest, StatementErrorsAreLoggedWithTheEnginesText) {
    SqliteDB db;
    ASSERT_TRUE(db.OpenLoginDb(env.PathOf("loginInfo.db")));
    EXPECT_FALSE(db.Exec("insert into nosuch values(1)"));
    EXPECT_FALSE(db.Exec("bogus"));
    // Selects fail without a log record.
    EXPECT_EQ(db.SelectText("account", "nosuch", "1"), "");
    EXPECT_EQ(db.SelectInt("count(*)", "login", "nosuchcolumn=1"), 0);
    // Exec logs the engine's own error text under SqliteDB.
    EXPECT_EQ(env.LogRecords(), (std::vector<Record>{{"SqliteDB", "no such table: nosuch"},
                                                     {"SqliteDB", "near \"bogus\": syntax error"}}));
}

// Makes every new connection refuse one action, the way a full disk or a
// damaged file would make a statement fail half-way through creating a file.
struct Refusal {
    // An authorizer action code such as SQLITE_INSERT, and the first argument it must match, such
    // as a table name or a transaction word like COMMIT.
    int action;
    std::string argument;
};
// Read by RefusingAuthorizer on every connection opened while the extension is installed, and set
// before each opening.
Refusal g_refusal;

// Denies only the chosen action with the chosen first argument. SQLITE_DENY makes the statement
// fail with "not authorized".
int RefusingAuthorizer(void*, int action, const char* arg1, const char*, const char*, const char*) {
    return action == g_refusal.action && arg1 != nullptr && g_refusal.argument == arg1 ? SQLITE_DENY
                                                                                       : SQLITE_OK;
}

// Auto-extension entry point: it runs on each new connection and installs the authorizer.
int InstallRefusal(sqlite3* db, const char**, const sqlite3_api_routines*) {
    return sqlite3_set_authorizer(db, RefusingAuthorizer, nullptr);
}

TEST_F(SqliteDBTest, FailedCreationLeavesNothingAndTheNextOpeningCreatesAgain) {
    const struct {
        const char* file;
        Opener open;
        Refusal refusal;
        const char* table;
    } cases[] = {
        {"areaCode.db", &SqliteDB::OpenAreaCodeDb, {SQLITE_INSERT, "areaCode"}, "areaCode"},
        {"areaCode.db", &SqliteDB::OpenAreaCodeDb, {SQLITE_TRANSACTION, "COMMIT"}, "areaCode"},
        {"contact.db", &SqliteDB::OpenContactDb, {SQLITE_INSERT, "contact"}, "contact"},
        {"contact.db", &SqliteDB::OpenContactDb, {SQLITE_CREATE_TABLE, "history"}, "contact"},
        {"contact.db", &SqliteDB::OpenContactDb, {SQLITE_TRANSACTION, "COMMIT"}, "contact"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusal.argument + " refused in " + c.file);
        StorageTestEnv local;
        const std::string path = local.PathOf(c.file);
        g_refusal = c.refusal;
        // Installed just for this opening and cancelled right after, so the reopening below runs
        // without the refusal.
        sqlite3_auto_extension(reinterpret_cast<void (*)(void)>(InstallRefusal));
        SqliteDB db;
        const bool opened = (db.*c.open)(path);
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)(void)>(InstallRefusal));
        EXPECT_FALSE(opened);
        EXPECT_EQ(local.LogRecords(), (std::vector<Record>{{"SqliteDB", "not authorized"}}));
        // No transaction is left open on the connection, and nothing of it was kept.
        ASSERT_TRUE(db.IsOpen());
        // Autocommit 1 shows that the failed creation rolled its transaction back rather than
        // leaving it open.
        EXPECT_EQ(sqlite3_get_autocommit(db.Handle()), 1);
        // An empty sqlite_master means no table from the failed creation survives, so the next
        // opening sees a fresh file.
        EXPECT_EQ(QueryText(db.Handle(), "select count(*) from sqlite_master"), "0");
        db.Close();

        // With nothing kept, the next opening creates everything again and returns true.
        ASSERT_TRUE((db.*c.open)(path));
        // The table now holds rows, so the built-in content was inserted in full this time.
        EXPECT_GT(CountRows(db.Handle(), c.table), 0);
    }
}

TEST_F(SqliteDBTest, TextsWithQuotesPercentAndUnderscoreAreStoredAndFoundUnchanged) {
    SqliteDB db;
    ASSERT_TRUE(db.OpenContactDb(env.PathOf("contact.db")));
    // Names with quotes, wildcards and an injection text. Each must be stored and matched as
    // written, not as SQL or a pattern.
    const char* const names[] = {"O'Brien", "100%", "a_b", "it''s", "'); delete from contact; --", "%_'"};
    // Look-alikes that a wildcard or a broken quote would match instead.
    AddContact(db, "100x", {"9", "", "", "", ""});
    AddContact(db, "aXb", {"9", "", "", "", ""});
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string city = std::string("城'") + name;
        const int id = AddContact(db, name, {"1", "2", "", "", ""}, {city, "", "", "", ""});
        EXPECT_EQ(db.SelectText("nickName", "contact", "nickName=" + SqliteDB::Quote(name)), name);
        EXPECT_EQ(db.SelectInt("id", "contact", "nickName=" + SqliteDB::Quote(name)), id);
        // The count is 2, this contact's two numbers. Matching by pattern would also take in a
        // look-alike's number.
        EXPECT_EQ(db.PhoneCount(name), 2);
        EXPECT_EQ(db.CityOfPhone(id, "1"), city);
        // Slot 3 is the first empty one, so the city lands in city3.
        db.AddPhoneToContact("3", city, id);
        EXPECT_EQ(db.SelectText("city3", "contact", "id=" + std::to_string(id)), city);
    }
    // The three are the seeded support contact plus the two look-alikes.
    EXPECT_EQ(CountRows(db.Handle(), "contact"), 3 + static_cast<int>(std::size(names)));
    EXPECT_TRUE(env.LogRecords().empty());
}

TEST_F(SqliteDBTest, NameThatGbkCannotHoldIsStoredShownAndSpelledWithQuestionMark) {
    SqliteDB db;
    ASSERT_TRUE(db.OpenContactDb(env.PathOf("contact.db")));
    const std::string name = "小明\xF0\x9F\x98\x80";  // 小明 and an emoji
    const int id = AddContact(db, name, {"13800138000", "", "", "", ""});
    EXPECT_EQ(db.SelectText("nickName", "contact", "id=" + std::to_string(id)), name);
    // SpellName spells the ideographs and gives "?" for the character GBK cannot hold.
    EXPECT_EQ(db.SelectText("spell", "contact", "id=" + std::to_string(id)), "XiaoMing?");
    EXPECT_EQ(db.PhoneCount(name), 1);
}

TEST_F(SqliteDBTest, SelectTextAndSelectIntReadTheFirstColumnOfTheFirstRow) {
    SqliteDB db;
    ASSERT_TRUE(db.OpenContactDb(env.PathOf("contact.db")));
    AddContact(db, "张三", {"1", "2", "3", "", ""});
    ASSERT_TRUE(db.Exec("update contact set remark=NULL, qq='42' where nickName='张三'"));
    const struct {
        const char* column;
        const char* condition;
        const char* text;
        int number;
    } cases[] = {
        {"nickName", "id=2", "张三", 0}, {"qq", "id=2", "42", 42},  {"remark", "id=2", "", 0},
        {"phone1", "id=99", "", 0},      {"count(*)", "1", "2", 2}, {"nickName", "not valid sql(", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " where " + c.condition);
        EXPECT_EQ(db.SelectText(c.column, "contact", c.condition), c.text);
        EXPECT_EQ(db.SelectInt(c.column, "contact", c.condition), c.number);
    }
    // The invalid condition fails without a log record.
    EXPECT_TRUE(env.LogRecords().empty());
}

TEST_F(SqliteDBTest, CityOfPhoneAndPhoneCount) {
    env.SetSupportNumber("075526880000");
    SqliteDB db;
    ASSERT_TRUE(db.OpenContactDb(env.PathOf("contact.db")));
    // 111 sits in slots 1 and 3 with cities 甲 and 丙. The case expects 甲, the city of the first
    // slot that holds the number.
    const int twice = AddContact(db, "李四", {"111", "222", "111", "", ""}, {"甲", "乙", "丙", "", ""});
    AddContact(db, "李四", {"1", "2", "3", "4", "5"});  // a second contact of the same name
    ASSERT_TRUE(db.Exec("insert into contact (nickName, phone1, phone2) values('王五', '7', NULL)"));
    const struct {
        int id;
        const char* number;
        const char* city;
    } cities[] = {
        {twice, "111", "甲"}, {twice, "222", "乙"}, {twice, "333", ""}, {twice, "11", ""}, {99, "111", ""},
    };
    for (const auto& c : cities) {
        SCOPED_TRACE(std::to_string(c.id) + " " + c.number);
        EXPECT_EQ(db.CityOfPhone(c.id, c.number), c.city);
    }
    // Id 1 is the seeded support contact, whose city came from the configured number.
    EXPECT_EQ(db.CityOfPhone(1, "075526880000"), "广东深圳");

    const struct {
        const char* name;
        int count;
    } counts[] = {{"李四", 3}, {"王五", 1}, {"赵六", 0}, {"", 0}, {"Quelmi客服", 1}};
    for (const auto& c : counts) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(db.PhoneCount(c.name), c.count);
    }
}

TEST_F(SqliteDBTest, AddPhoneToContactTakesTheFirstEmptySlot) {
    const struct {
        const char* what;
        std::vector<std::string> phones;
        const char* number;
        std::vector<std::string> expectedPhones;  // phone1..phone5, then defaultPhone
        std::vector<std::string> expectedCities;  // city1..city5, then defaultCity
    } cases[] = {
        {"no numbers yet: also the default",
         {"", "", "", "", ""},
         "139",
         {"139", "", "", "", "", "139"},
         {"新", "", "", "", "", "新"}},
        {"after the last number",
         {"1", "2", "", "", ""},
         "3",
         {"1", "2", "3", "", "", "1"},
         {"c", "c", "新", "", "", "c"}},
        {"into a hole",
         {"1", "", "3", "", ""},
         "9",
         {"1", "9", "3", "", "", "1"},
         {"c", "新", "c", "", "", "c"}},
        {"a number it has",
         {"1", "2", "", "", ""},
         "2",
         {"1", "2", "", "", "", "1"},
         {"c", "c", "", "", "", "c"}},
        {"all five taken: the fifth is replaced",
         {"1", "2", "3", "4", "5"},
         "6",
         {"1", "2", "3", "4", "6", "1"},
         {"c", "c", "c", "c", "新", "c"}},
        {"an empty number",
         {"1", "2", "3", "4", "5"},
         "",
         {"1", "2", "3", "4", "5", "1"},
         {"c", "c", "c", "c", "c", "c"}},
    };
    SqliteDB db;
    ASSERT_TRUE(db.OpenContactDb(env.PathOf("contact.db")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> cities;
        // Cities follow the phones, "c" where a number is and empty elsewhere, so the expected
        // cities show which slot received 新.
        for (const std::string& phone : c.phones) cities.push_back(phone.empty() ? "" : "c");
        const int id = AddContact(db, c.what, c.phones, cities);
        const std::string where = " where id=" + std::to_string(id);
        // Copies slot 1 into the defaults, as a contact with numbers would have. With no numbers
        // the defaults stay empty, which the first case relies on.
        ASSERT_TRUE(db.Exec("update contact set defaultPhone=phone1, defaultCity=city1" + where));
        db.AddPhoneToContact(c.number, "新", id);
        EXPECT_EQ(
            QueryRows(db.Handle(),
                      "select phone1, phone2, phone3, phone4, phone5, defaultPhone from contact" + where),
            Rows{c.expectedPhones});
        EXPECT_EQ(QueryRows(db.Handle(),
                            "select city1, city2, city3, city4, city5, defaultCity from contact" + where),
                  Rows{c.expectedCities});
    }
    // A contact that does not exist is not created.
    const int before = CountRows(db.Handle(), "contact");
    // Id 999 does not exist, so no row is updated and none is inserted.
    db.AddPhoneToContact("5", "x", 999);
    EXPECT_EQ(CountRows(db.Handle(), "contact"), before);
    EXPECT_TRUE(env.LogRecords().empty());
}

TEST_F(SqliteDBTest, EveryConnectionSortsWithPinyin) {
    SqliteDB db;
    ASSERT_TRUE(db.OpenContactDb(env.PathOf("contact.db")));
    for (const char* name : {"赵六", "张三", "王五", "李四"}) AddContact(db, name, {"1", "", "", "", ""});
    const std::string sql =
        "select nickName from contact where userGroup='user' order by nickName COLLATE PINYIN";
    // Ordered by spelling: Li, Wang, Zhang, Zhao.
    const Rows sorted{{"李四"}, {"王五"}, {"张三"}, {"赵六"}};
    EXPECT_EQ(QueryRows(db.Handle(), sql), sorted);

    // A separate short-lived connection to the same file, which logs under the module name given.
    sqlite3* page = SqliteDB::OpenShortLived(db.GetPath(), "contact");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(QueryRows(page, sql), sorted);
    sqlite3_close(page);

    // A page whose file cannot be opened logs under its own module.
    const std::string bad = env.UnwritablePath("contact.db");
    // Each failed short-lived opening logs under the module name passed to it, not under SqliteDB.
    EXPECT_EQ(SqliteDB::OpenShortLived(bad, "historyDlg"), nullptr);
    WriteFile(env.PathOf("damaged.db"), std::string(1024, 'x'));
    EXPECT_EQ(SqliteDB::OpenShortLived(env.PathOf("damaged.db"), "contact"), nullptr);
    EXPECT_EQ(env.LogRecords(),
              (std::vector<Record>{{"historyDlg", "open sqlite database failed:" + bad},
                                   {"contact", "open sqlite database failed:" + env.PathOf("damaged.db")}}));
}

// The default file layer with one change: each sleep of a busy handler is counted
// and announced, so a test knows when a connection is waiting inside SQLite for a
// lock. Registered as the default while it lives.
class SleepWatch {
public:
    // Copies the default VFS, renames it, swaps in its own xSleep and registers the copy as the
    // default, so connections opened later use it. instance_ lets the static Sleep reach this
    // object.
    SleepWatch() {
        real_ = sqlite3_vfs_find(nullptr);
        shim_ = *real_;
        shim_.zName = "sleepwatch";
        // sqlite3_vfs_register links the list through pNext, so the link copied from the real VFS
        // is cleared.
        shim_.pNext = nullptr;
        shim_.xSleep = &SleepWatch::Sleep;
        instance_ = this;
        sqlite3_vfs_register(&shim_, 1);
    }
    // Unregistering restores the previous default. Connections using the copy must be closed
    // first; in the test db is declared after watch, so it is destroyed first.
    ~SleepWatch() {
        sqlite3_vfs_unregister(&shim_);
        instance_ = nullptr;
    }
    // Waits (bounded) until some connection has slept on a busy lock.
    bool WaitForSleep(std::chrono::milliseconds bound) {
        std::unique_lock<std::mutex> lock(mutex_);
        // Returns true once any sleep has been counted. With a 0 ms bound it only checks the
        // count.
        return seen_.wait_for(lock, bound, [this] { return sleeps_ > 0; });
    }

private:
    // Counts and notifies under the mutex, then sleeps through the real VFS, so the wait itself is
    // unchanged.
    static int Sleep(sqlite3_vfs*, int microseconds) {
        SleepWatch* self = instance_;
        {
            std::lock_guard<std::mutex> lock(self->mutex_);
            ++self->sleeps_;
        }
        self->seen_.notify_all();
        return self->real_->xSleep(self->real_, microseconds);
    }

    static SleepWatch* instance_;
    sqlite3_vfs* real_ = nullptr;
    sqlite3_vfs shim_{};
    std::mutex mutex_;
    std::condition_variable seen_;
    int sleeps_ = 0;
};
SleepWatch* SleepWatch::instance_ = nullptr;

TEST_F(SqliteDBTest, SaveGoesPastAReadingPageAndWaitsForAnotherWriter) {
    SleepWatch watch;
    SqliteDB db;
    // db opens after watch is registered, so its connection uses the counting VFS.
    ASSERT_TRUE(db.OpenContactDb(env.PathOf("contact.db")));
    const int id = AddContact(db, "张三", {"1", "", "", "", ""});
    auto rename = [&](const std::string& name) {
        return db.Exec("update contact set nickName='" + name + "' where id=" + std::to_string(id));
    };

    // A page walks the list on its own connection and holds its read snapshot;
    // the save does not wait for it.
    sqlite3* page = SqliteDB::OpenShortLived(db.GetPath(), "contact");
    ASSERT_NE(page, nullptr);
    sqlite3_stmt* walk = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(page, "select nickName from contact", -1, &walk, nullptr), SQLITE_OK);
    // One step leaves the select active, so the page keeps its read snapshot while the rename
    // runs.
    ASSERT_EQ(sqlite3_step(walk), SQLITE_ROW);
    EXPECT_TRUE(rename("张三丰"));
    // No sleep was counted, so the write passed the reader without a busy wait.
    EXPECT_FALSE(watch.WaitForSleep(std::chrono::milliseconds(0)));
    sqlite3_finalize(walk);

    // Another connection is in the middle of a write...
    ASSERT_EQ(sqlite3_exec(page, "BEGIN IMMEDIATE; update contact set remark='x' where id=1;", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    // ...while another thread saves a contact through the shared connection.
    std::atomic<bool> finished{false};
    // saved is written by the saver thread and read only after join.
    bool saved = false;
    std::thread saver([&] {
        saved = rename("张无忌");
        finished = true;
    });
    // The save meets the lock inside SQLite and waits there instead of failing.
    const bool waiting = watch.WaitForSleep(std::chrono::seconds(30));
    EXPECT_TRUE(waiting);
    // The save has not returned while the lock is held.
    EXPECT_FALSE(finished);
    // Committing frees the lock, so the waiting save can finish.
    EXPECT_EQ(sqlite3_exec(page, "COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(page);
    saver.join();

    EXPECT_TRUE(saved);
    EXPECT_EQ(db.SelectText("nickName", "contact", "id=" + std::to_string(id)), "张无忌");
    // The page's remark on contact 1 was committed as well.
    EXPECT_EQ(db.SelectText("remark", "contact", "id=1"), "x");
    EXPECT_TRUE(env.LogRecords().empty());
}

// The address book at login: a missing file is created, a sound one opened, and
// one that is not a database or is damaged inside is set aside under a dated
// name and replaced by a new address book.
TEST_F(SqliteDBTest, DamagedContactDbIsSetAsideAndANewOneCreated) {
    const std::string path = env.PathOf("contact.db");
    std::string aside;
    {
        SqliteDB db;
        EXPECT_EQ(db.OpenContactDbRecovering(path, aside), SqliteDB::ContactDbState::Created);
        EXPECT_EQ(aside, "");
        // 400 contacts with five numbers each spread the file over many pages, so one page in the
        // middle can be spoiled.
        for (int i = 0; i < 400; ++i) AddContact(db, "联系人" + std::to_string(i), {"1", "2", "3", "4", "5"});
    }
    {
        SqliteDB db;
        EXPECT_EQ(db.OpenContactDbRecovering(path, aside), SqliteDB::ContactDbState::Opened);
        EXPECT_EQ(aside, "");
        // 401 rows: the seeded contact plus the 400 added.
        EXPECT_EQ(CountRows(db.Handle(), "contact"), 401);
    }
    const std::string sound = ReadFile(path);
    ASSERT_GT(sound.size(), 8u * 4096);
    std::string brokenPage = sound;  // a page in the middle of the table overwritten
    // Overwrites bytes 20480 to 24575, the sixth page if the file uses 4096-byte pages.
    for (size_t i = 5 * 4096; i < 6 * 4096; ++i) brokenPage[i] = char(0xA5);
    struct Case {
        const char* name;
        std::string content;
    };
    for (const Case& damaged :
         {Case{"not a database", std::string(4096, 'Q')}, Case{"damaged page", brokenPage}}) {
        SCOPED_TRACE(damaged.name);
        StorageTestEnv local;
        const std::string file = local.PathOf("contact.db");
        WriteFile(file, damaged.content);
        SqliteDB db;
        EXPECT_EQ(db.OpenContactDbRecovering(file, aside), SqliteDB::ContactDbState::Recovered);
        // "<path>.damaged-YYYYMMDD-HHMMSS" holds the damaged file untouched.
        ASSERT_EQ(aside.rfind(file + ".damaged-", 0), 0u) << aside;
        // Skips the path and ".damaged-", which is 9 characters. The stamp left is 15 characters
        // with "-" at index 8.
        const std::string stamp = aside.substr(file.size() + 9);
        EXPECT_EQ(stamp.size(), 15u) << stamp;
        EXPECT_EQ(stamp[8], '-');
        EXPECT_EQ(ReadFile(aside), damaged.content);
        // A new address book with its customer-service contact and an empty history.
        ASSERT_TRUE(db.IsOpen());
        EXPECT_EQ(QueryRows(db.Handle(), "select id, nickName from contact"), (Rows{{"1", "Quelmi客服"}}));
        EXPECT_EQ(CountRows(db.Handle(), "history"), 0);
        // The replacement file passes SQLite's integrity check.
        EXPECT_EQ(QueryText(db.Handle(), "PRAGMA integrity_check"), "ok");
        // Other records may come too; only one naming the damaged path is required.
        bool logged = false;
        for (const Record& record : local.LogRecords())
            logged = logged || record.reason == "damaged database:" + file;
        EXPECT_TRUE(logged);
    }

    // A folder where nothing can be created: reported as a failure, nothing open.
    SqliteDB db;
    // With a folder where nothing can be created, the result is Failed and the connection stays
    // closed.
    EXPECT_EQ(db.OpenContactDbRecovering(env.UnwritablePath("contact.db"), aside),
              SqliteDB::ContactDbState::Failed);
    EXPECT_FALSE(db.IsOpen());
}

// The remembered logins at start-up, as the address book at login: a sound file
// keeps its rows; one that is not a database, is damaged inside or lacks its
// table is set aside and replaced by an empty login table.
TEST_F(SqliteDBTest, DamagedLoginDbIsSetAsideAndANewOneCreated) {
    const std::string path = env.PathOf("loginInfo.db");
    std::string aside;
    {
        SqliteDB db;
        // The login opener reports its result with the same ContactDbState values.
        EXPECT_EQ(db.OpenLoginDbRecovering(path, aside), SqliteDB::ContactDbState::Created);
        for (int i = 0; i < 300; ++i)
            ASSERT_TRUE(db.Exec("insert into login(account, password) values('" + std::to_string(i) + "', '" +
                                std::string(200, 'p') + "')"));
    }
    {
        SqliteDB db;
        EXPECT_EQ(db.OpenLoginDbRecovering(path, aside), SqliteDB::ContactDbState::Opened);
        EXPECT_EQ(aside, "");
        EXPECT_EQ(CountRows(db.Handle(), "login"), 300);
    }
    const std::string sound = ReadFile(path);
    ASSERT_GT(sound.size(), 8u * 4096);
    std::string brokenPage = sound;
    for (size_t i = 5 * 4096; i < 6 * 4096; ++i) brokenPage[i] = char(0xA5);
    std::string otherTables;
    {
        // A sound database that has the contact and history tables but no login table. The
        // checkpoint moves the write-ahead log into the main file before it is copied, so the copy
        // is complete.
        StorageTestEnv local;
        SqliteDB other;
        ASSERT_TRUE(other.OpenContactDb(local.PathOf("other.db")));
        other.Exec("PRAGMA wal_checkpoint(TRUNCATE);");
        other.Close();
        otherTables = ReadFile(local.PathOf("other.db"));
    }
    struct Case {
        const char* name;
        std::string content;
        SqliteDB::ContactDbState state;
    };
    for (const Case& c : {Case{"not a database", std::string(4096, 'Q'), SqliteDB::ContactDbState::Recovered},
                          Case{"damaged page", brokenPage, SqliteDB::ContactDbState::Recovered},
                          Case{"sound, without its table", otherTables, SqliteDB::ContactDbState::Created}}) {
        SCOPED_TRACE(c.name);
        StorageTestEnv local;
        const std::string file = local.PathOf("loginInfo.db");
        WriteFile(file, c.content);
        SqliteDB db;
        EXPECT_EQ(db.OpenLoginDbRecovering(file, aside), c.state);
        ASSERT_TRUE(db.IsOpen());
        EXPECT_EQ(CountRows(db.Handle(), "login"), 0);
        EXPECT_EQ(QueryText(db.Handle(), "PRAGMA integrity_check"), "ok");
        // Only the Recovered cases leave a damaged copy and a log record to check.
        if (c.state != SqliteDB::ContactDbState::Recovered) continue;
        ASSERT_EQ(aside.rfind(file + ".damaged-", 0), 0u) << aside;
        EXPECT_EQ(ReadFile(aside), c.content);
        bool logged = false;
        for (const Record& record : local.LogRecords())
            logged = logged || record.reason == "damaged database:" + file;
        EXPECT_TRUE(logged);
    }

    SqliteDB db;
    EXPECT_EQ(db.OpenLoginDbRecovering(env.UnwritablePath("loginInfo.db"), aside),
              SqliteDB::ContactDbState::Failed);
    EXPECT_FALSE(db.IsOpen());
}

TEST_F(SqliteDBTest, AreaCodeLookupTheWayTheLocationPageAsks) {
    SqliteDB db;
    ASSERT_TRUE(db.OpenAreaCodeDb(env.PathOf("areaCode.db")));
    const struct {
        const char* number;
        const char* province;
        const char* city;
    } cases[] = {
        {"075512345678", "广东", "深圳"}, {"01012345678", "北京", "北京"},  {"051712345678", "江苏", "淮阴"},
        {"059512345678", "福建", "泉州"}, {"072412345678", "湖北", "荆门"}, {"042412345678", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        const std::string number = c.number;
        // The lookup tries both the 3-digit and the 4-digit prefix. 010 matches Beijing and 0755
        // matches Shenzhen, while 0424 matches neither and gives empty text.
        const std::string condition = "code=" + SqliteDB::Quote(number.substr(0, 3)) +
                                      " or code=" + SqliteDB::Quote(number.substr(0, 4));
        EXPECT_EQ(db.SelectText("province", "areaCode", condition), c.province);
        EXPECT_EQ(db.SelectText("city", "areaCode", condition), c.city);
    }
}

}  // namespace
