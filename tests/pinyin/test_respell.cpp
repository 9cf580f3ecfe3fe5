/*
 * Checks RespellNames, which recomputes stored spellings that hold a question mark in the contact
 * and history tables of a contact database. The fixture creates the schema and a seeded system
 * contact through SqliteDB::OpenContactDb, closes that connection, reopens the file with a raw
 * handle, and inserts rows whose spellings mark unspelled characters with '?'. The tests check the
 * count of changed rows it returns and that a second run changes nothing. They check that a
 * failure part-way rolls everything back and leaves no transaction open, and that a null handle or
 * a database without the contact table yields -1.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "sqlite/Respell.h"
#include "sqlite/SqliteDB.h"

namespace {

class RespellTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the XXXXXX and creates the directory; a null result aborts the setup.
        std::string pattern = (std::filesystem::temp_directory_path() / "quelmi-respell-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        path_ = dir_ + "/contact.db";
        // The schema comes from OpenContactDb, and its connection is closed before the raw handle
        // opens the same file.
        SqliteDB created;
        ASSERT_TRUE(created.OpenContactDb(path_));
        created.Close();
        ASSERT_EQ(sqlite3_open(path_.c_str(), &db_), SQLITE_OK);
        // Spellings as they were stored while only GB2312 characters had one.
        Exec(
            "insert into contact(id, nickName, spell) values(100, '王玥', 'Wang?'), (101, '刘䶮', 'Liu?'), "
            "(102, '張三', '?San'), (103, '张三', 'ZhangSan'), (104, 'Ａ君', '?Jun'), (105, '鿿', "
            "'?'), "
            "(106, 'O''Neil玥', 'O''Neil?')");
        // History row 2 has an empty name and spelling, which must stay empty after respelling.
        Exec(
            "insert into history(id, contactId, nickName, number, spell) values(1, 100, '王玥', "
            "'13800138000', "
            "'Wang?'), (2, 0, '', '13900139000', ''), (3, 103, '张三', '13700137000', 'ZhangSan')");
    }
    void TearDown() override {
        sqlite3_close(db_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // An ASSERT inside a void helper returns only from the helper; the SQLite error text is
    // printed when the statement fails.
    void Exec(const std::string& sql) {
        char* error = nullptr;
        ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "");
    }

    // Returns id and spelling pairs in id order; a failed prepare yields an empty list.
    std::vector<std::pair<int, std::string>> Spellings(const char* table) {
        std::vector<std::pair<int, std::string>> rows;
        sqlite3_stmt* s = nullptr;
        // The rows added above (the seeded contact is checked apart).
        const std::string sql = std::string("select id, spell from ") + table +
                                (std::string(table) == "contact" ? " where id >= 100" : "") + " order by id";
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) return rows;
        while (sqlite3_step(s) == SQLITE_ROW)
            rows.emplace_back(sqlite3_column_int(s, 0),
                              reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
        sqlite3_finalize(s);
        return rows;
    }

    std::string dir_, path_;
    sqlite3* db_ = nullptr;
};

const std::vector<std::pair<int, std::string>> kStoredContacts = {
    {100, "Wang?"}, {101, "Liu?"}, {102, "?San"},   {103, "ZhangSan"},
    {104, "?Jun"},  {105, "?"},    {106, "O'Neil?"}};
const std::vector<std::pair<int, std::string>> kStoredHistory = {{1, "Wang?"}, {2, ""}, {3, "ZhangSan"}};

TEST_F(RespellTest, RespellsNamesHoldingAQuestionMarkOnce) {
    ASSERT_EQ(Spellings("contact"), kStoredContacts);
    // Five rows change: contacts 100, 101, 102 and 106, and history row 1. Rows 104 and 105 keep
    // their '?' because Ａ and 鿿 still have no reading, and they are not counted.
    EXPECT_EQ(RespellNames(db_), 5);
    EXPECT_EQ(Spellings("contact"), (std::vector<std::pair<int, std::string>>{{100, "WangYue"},
                                                                              {101, "LiuYan"},
                                                                              {102, "ZhangSan"},
                                                                              {103, "ZhangSan"},
                                                                              {104, "?Jun"},
                                                                              {105, "?"},
                                                                              {106, "O'NeilYue"}}));
    EXPECT_EQ(Spellings("history"),
              (std::vector<std::pair<int, std::string>>{{1, "WangYue"}, {2, ""}, {3, "ZhangSan"}}));
    // The seeded contact keeps its spelling.
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db_, "select spell from contact where userGroup='system'", -1, &s, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "QuelmiKeFu");
    sqlite3_finalize(s);

    // A second run counts nothing, since the rows that still hold '?' spell the same again.
    EXPECT_EQ(RespellNames(db_), 0);
}

// A failure part-way leaves every row as it was: one transaction.
TEST_F(RespellTest, FailureChangesNothing) {
    // Any update to history now aborts, so the contact updates made in the same run have to be
    // rolled back with it.
    Exec("create trigger refuse before update on history begin select raise(abort, 'refused'); end");
    EXPECT_EQ(RespellNames(db_), -1);
    EXPECT_EQ(Spellings("contact"), kStoredContacts);
    EXPECT_EQ(Spellings("history"), kStoredHistory);
    EXPECT_EQ(sqlite3_get_autocommit(db_), 1);  // no transaction left open

    Exec("drop trigger refuse");
    // With the trigger gone, the same five rows are respelled, which confirms the failed run left
    // them untouched.
    EXPECT_EQ(RespellNames(db_), 5);
    EXPECT_EQ(RespellNames(nullptr), -1);
}

TEST(Respell, DatabaseWithoutContactTableFails) {
    sqlite3* db = nullptr;
    // A fresh in-memory database has no contact table.
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    EXPECT_EQ(RespellNames(db), -1);
    EXPECT_EQ(sqlite3_get_autocommit(db), 1);
    sqlite3_close(db);
}

}  // namespace
