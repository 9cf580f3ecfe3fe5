/*
 * Tests HistoryStore over the history table of a "contact.db" opened through SqliteDB: Search
 * hands matching rows to a callback, newest first, and returns a ReadResult, while RecordCall,
 * Delete, Clear and Link write, and failures are logged as records that StorageTestEnv collects.
 * The fixture inserts rows with quoted SQL, so a test controls contactId, spell and start time,
 * and reads them back in insertion order. Each fixture Search builds a fresh HistoryStore that
 * logs as "historyDlg", while `store` is built once on the same connection from the connection
 * alone.
 */
#include "stores/HistoryStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "StorageTestEnv.h"
#include "pinyin/Pinyin.h"
#include "sqlite/SqliteDB.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;
using Numbers = std::vector<std::string>;
using Record = StorageTestEnv::Record;

// A "contact.db" in a temporary folder, with no QApplication anywhere.
class HistoryStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(db.OpenContactDb(env.PathOf("contact.db"))); }

    // Writes through SQL directly rather than through RecordCall, so a test chooses contactId and
    // spell; Quote escapes values such as O'Neil, and city and duration are fixed.
    void Insert(int contactId, const std::string& name, const std::string& number, const std::string& spell,
                const std::string& startTime) {
        ASSERT_TRUE(db.Exec(
            "insert into history(contactId, nickName, number, spell, city, startTime, duration) "
            "values(" +
            std::to_string(contactId) + ", " + SqliteDB::Quote(name) + ", " + SqliteDB::Quote(number) + ", " +
            SqliteDB::Quote(spell) + ", '北京', " + SqliteDB::Quote(startTime) + ", '00:00:10')"));
    }
    // Each call builds a fresh store that logs as "historyDlg" and appends rows in the order
    // Search delivers them; any result but Ok fails the calling test.
    Numbers Search(const std::string& text,
                   HistoryStore::Matching matching = HistoryStore::Matching::Caseless) {
        Numbers numbers;
        EXPECT_EQ(HistoryStore(db, "historyDlg")
                      .Search(
                          text, [&](const HistoryListRow& row) { numbers.push_back(row.number); }, matching),
                  ReadResult::Ok);
        return numbers;
    }
    Rows All() {
        // Ordered by id, which is the insertion order.
        return QueryRows(
            db.Handle(),
            "select contactId, nickName, number, spell, city, startTime, duration from history order by id");
    }

    StorageTestEnv env;
    SqliteDB db;
    // Declared after `db`, so it is built from an already constructed connection and destroyed
    // before it.
    HistoryStore store{db};
};

TEST_F(HistoryStoreTest, SearchFindsNumberNameOrPinyinLiterallyLatestFirst) {
    Insert(7, "张三", "13800001111", "ZhangSan", "2024-03-01 08:15:00");
    Insert(0, "", "13912345678", "", "2024-03-02 09:30:00");
    Insert(8, "5%折_扣", "02087654321", "5%Zhe_Kou", "2024-02-01 10:00:00");
    Insert(9, "O'Neil", "075512345678", "O'Neil", "2024-02-02 10:00:00");

    const struct {
        const char* text;
        Numbers expected;
    } cases[] = {
        {"", {"13912345678", "13800001111", "075512345678", "02087654321"}},
        {"  ", {"13912345678", "13800001111", "075512345678", "02087654321"}},  // blank: everything
        {"1380", {"13800001111"}},
        {"张", {"13800001111"}},
        {"zhang", {"13800001111"}},  // pinyin, letters without case
        {"%", {"02087654321"}},      // typed wildcards are text
        {"_", {"02087654321"}},
        {"'", {"075512345678"}},
        {"\\", {}},
        {"nothing", {}},
    };
    // The empty and blank cases are ordered by start time, not by insertion: 03-02, 03-01, 02-02,
    // 02-01.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Search(c.text), c.expected);
    }
    // The measuring baseline compares bytes: the lower-case pinyin no longer matches.
    EXPECT_EQ(Search("zhang", HistoryStore::Matching::Bytewise), Numbers{});
    // "Zhang" matches the spell "ZhangSan" byte for byte.
    EXPECT_EQ(Search("Zhang", HistoryStore::Matching::Bytewise), Numbers{"13800001111"});
    EXPECT_TRUE(env.LogRecords().empty());
}

TEST_F(HistoryStoreTest, SearchListsOnlyTheHundredLatest) {
    // One transaction for all 105 inserts.
    ASSERT_TRUE(db.Exec("BEGIN;"));
    for (int i = 0; i < 105; ++i) {
        char time[32];
        // Minutes and seconds come from i, so i = 104 gives 10:01:44 and a larger i is always
        // later.
        std::snprintf(time, sizeof time, "2024-01-01 10:%02d:%02d", i / 60, i % 60);
        Insert(0, "", "1380000" + std::to_string(1000 + i), "", time);
    }
    ASSERT_TRUE(db.Exec("COMMIT;"));
    const Numbers listed = Search("");
    ASSERT_EQ(listed.size(), 100u);
    // i = 104 is the latest; the limit drops i = 0 to 4, so the last row listed is i = 5.
    EXPECT_EQ(listed.front(), "13800001104");
    EXPECT_EQ(listed.back(), "13800001005");
}

// What the search box adds to the literal match: names spelled by initials, mixed
// forms and either reading of a surname; whole names first, then names matched from
// their beginning, then the rest, each latest first.
TEST_F(HistoryStoreTest, SearchFindsNamesByInitialsWholeMatchesFirstLatestFirst) {
    Insert(1, "张三丰", "13800000001", "ZhangSanFeng", "2024-03-05 08:00:00");
    Insert(2, "王章", "13800000002", "WangZhang", "2024-03-04 08:00:00");
    Insert(3, "张三", "13800000003", "ZhangSan", "2024-03-03 08:00:00");
    Insert(4, "单田芳", "13800000004", "ShanTianFang", "2024-03-02 08:00:00");
    Insert(5, "曾小贤", "13800000005", "ZengXiaoXian", "2024-03-01 08:00:00");
    Insert(0, "", "02012345678", "", "2024-03-06 08:00:00");
    Insert(6, "张松", "13800000006", "ZhangSong", "2024-02-01 08:00:00");

    const struct {
        const char* text;
        Numbers expected;
    } cases[] = {
        {"zs", {"13800000003", "13800000006", "13800000001"}},  // 张三, 张松 whole; 张三丰
        {" ZS ", {"13800000003", "13800000006", "13800000001"}},
        {"zsan", {"13800000003", "13800000001"}},
        {"zhangs", {"13800000003", "13800000006", "13800000001"}},
        {"zhang", {"13800000001", "13800000003", "13800000006", "13800000002"}},  // 王章 last
        {"san", {"13800000001", "13800000003"}},
        {"shan", {"13800000004"}},
        {"dan", {"13800000004"}},
        {"zeng", {"13800000005"}},
        {"ceng", {"13800000005"}},
        {"0201", {"02012345678"}},
        {"zs%", {}},
        {"z_", {}},
    };
    // For "zhang", 张三丰, 张三 and 张松 match from the beginning, latest first (03-05, 03-03, 02-01),
    // while 王章 matches only in its second syllable; "shan" and "dan" are both readings of 单,
    // "zeng" and "ceng" of 曾, and "zs%" and "z_" find nothing because typed wildcards stay text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Search(c.text), c.expected);
    }
    EXPECT_TRUE(env.LogRecords().empty());
}

TEST_F(HistoryStoreTest, SearchByInitialsListsTheHundredLatestFound) {
    ASSERT_TRUE(db.Exec("BEGIN;"));
    for (int i = 0; i < 105; ++i) {
        char time[32];
        std::snprintf(time, sizeof time, "2024-01-01 10:%02d:%02d", i / 60, i % 60);
        // Even i gives 张三 and odd i gives 王章: 53 rows against 52.
        Insert(1, i % 2 == 0 ? "张三" : "王章", "1380000" + std::to_string(1000 + i),
               i % 2 == 0 ? "ZhangSan" : "WangZhang", time);
    }
    ASSERT_TRUE(db.Exec("COMMIT;"));
    // The 100 latest of the 105 rows found: the 50 of 张三 (from the beginning), then the 50 of 王章.
    const Numbers listed = Search("zhang");
    // The limit takes the 100 latest rows first (i = 5 to 104) and only then ranks them, so 张三's
    // rows i = 0, 2 and 4 are dropped even though 张三 ranks first; listed[49] is i = 6 and
    // listed[50] is i = 103.
    ASSERT_EQ(listed.size(), 100u);
    EXPECT_EQ(listed.front(), "13800001104");
    EXPECT_EQ(listed[49], "13800001006");
    EXPECT_EQ(listed[50], "13800001103");
    EXPECT_EQ(listed.back(), "13800001005");
}

// The search box's rows are kept between searches: a call recorded, a row deleted
// or written by another connection shows at the next search.
TEST_F(HistoryStoreTest, SearchFollowsEveryChangeToTheFile) {
    Insert(1, "张三", "13800000001", "ZhangSan", "2024-03-01 08:00:00");
    EXPECT_EQ(Search("zs"), Numbers{"13800000001"});
    // 赵四 is spelled by the store itself, so its initials also give zs.
    ASSERT_TRUE(store.RecordCall("赵四", "13900000002", "北京", "2024-03-02 08:00:00", "00:00:10"));
    EXPECT_EQ(Search("zs"), (Numbers{"13900000002", "13800000001"}));
    ASSERT_TRUE(store.RecordCall("张三", "13800000001", "北京", "2024-03-03 08:00:00", "00:00:10"));
    // Recording 13800000001 again updates the time of its existing row, which moves it first.
    EXPECT_EQ(Search("zs"), (Numbers{"13800000001", "13900000002"}));  // the latest call first

    // A separate connection changes the file while the store keeps its rows; the next search must
    // not serve those kept rows.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(env.PathOf("contact.db").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(other, "delete from history where number='13800000001'", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(other);
    EXPECT_EQ(Search("zs"), Numbers{"13900000002"});
    ASSERT_TRUE(store.Clear());
    EXPECT_EQ(Search("zs"), Numbers{});
    EXPECT_TRUE(env.LogRecords().empty());
}

TEST_F(HistoryStoreTest, RecordCallWritesOnceThenUpdatesTheTime) {
    ASSERT_TRUE(
        db.Exec("insert into contact(nickName, spell, phone1) values('李四', 'LiSi', '13912345678')"));
    // The id of the contact just inserted, which RecordCall is expected to find by its number.
    const std::string contactId = std::to_string(sqlite3_last_insert_rowid(db.Handle()));

    EXPECT_TRUE(store.RecordCall("李四", "13912345678", "广东深圳", "2024-03-01 08:00:00", "00:01:05"));
    EXPECT_TRUE(store.RecordCall("", "13800001111", "北京", "2024-03-01 09:00:00", "00:00:00"));
    // The same number again: the first row's time and duration are replaced, and no new row is
    // added.
    EXPECT_TRUE(store.RecordCall("李四", "13912345678", "广东深圳", "2024-03-02 10:00:00", "00:02:00"));
    // No contact has this number, so contactId stays 0; the spell comes from SpellName, as it does
    // for 李四.
    EXPECT_TRUE(store.RecordCall("O'Neil", "075512345678", "", "2024-03-03 10:00:00", "00:00:01"));
    EXPECT_EQ(
        All(),
        (Rows{{contactId, "李四", "13912345678", SpellName("李四"), "广东深圳", "2024-03-02 10:00:00",
               "00:02:00"},
              {"0", "", "13800001111", "", "北京", "2024-03-01 09:00:00", "00:00:00"},
              {"0", "O'Neil", "075512345678", SpellName("O'Neil"), "", "2024-03-03 10:00:00", "00:00:01"}}));
}

TEST_F(HistoryStoreTest, DeleteTakesEveryRowOfTheContactAndNumberAndClearTakesAll) {
    Insert(7, "张三", "13800001111", "ZhangSan", "2024-03-01 08:15:00");
    Insert(7, "张三", "13800001111", "ZhangSan", "2024-03-01 09:15:00");
    Insert(7, "张三", "075512345678", "ZhangSan", "2024-03-01 10:15:00");
    Insert(0, "", "13800001111", "", "2024-03-01 11:15:00");

    // Removes both rows of contact 7 with that number; contact 7's other number and contact 0's
    // row of the same number stay.
    EXPECT_TRUE(store.Delete(7, "13800001111"));
    // The remaining rows, latest first: 11:15, then 10:15.
    EXPECT_EQ(Search(""), (Numbers{"13800001111", "075512345678"}));
    EXPECT_TRUE(store.Clear());
    EXPECT_EQ(Search(""), Numbers{});
}

TEST_F(HistoryStoreTest, LinkAttachesOnlyTheFirstRowOfEachNumber) {
    Insert(0, "", "13811112222", "", "2024-03-01 08:00:00");
    Insert(0, "", "13811112222", "", "2024-03-01 09:00:00");
    Insert(77, "旧名", "075526881234", "JiuMing", "2024-03-01 10:00:00");
    Insert(0, "", "13811119999", "", "2024-03-01 11:00:00");
    // Each listed number links only its lowest-id row: the second 13811112222 row keeps 0, contact
    // 77's row is relinked to 5, "" and 13800000001 match no row, and 13811119999 is not in the
    // list.
    EXPECT_TRUE(store.Link(5, "郑十一", "ZhengShiYi", {"", "13811112222", "075526881234", "13800000001"}));
    EXPECT_EQ(
        QueryRows(db.Handle(), "select contactId, nickName, spell from history order by id"),
        (Rows{{"5", "郑十一", "ZhengShiYi"}, {"0", "", ""}, {"5", "郑十一", "ZhengShiYi"}, {"0", "", ""}}));
}

TEST_F(HistoryStoreTest, FailuresAreReportedAndLogged) {
    const std::string path = env.UnwritablePath("contact.db");
    SqliteDB missing;
    // The failed open is not asserted, so the object stays unopened for the checks below.
    missing.OpenContactDb(path);
    HistoryStore unopened(missing, "historyDlg");
    // A read on an unopened connection gives CannotOpen, logged with the path under the store's
    // module name.
    EXPECT_EQ(unopened.Search("", [](const HistoryListRow&) {}), ReadResult::CannotOpen);
    EXPECT_EQ(env.LogRecords().back(), (Record{"historyDlg", "open sqlite database failed:" + path}));
    // Writes on it return false; the last of them is logged by SqliteDB itself.
    EXPECT_FALSE(unopened.RecordCall("", "13800001111", "", "2024-03-01 09:00:00", "00:00:01"));
    EXPECT_FALSE(unopened.Delete(0, "13800001111"));
    EXPECT_FALSE(unopened.Clear());
    EXPECT_EQ(env.LogRecords().back(), (Record{"SqliteDB", "数据库没有打开"}));

    ASSERT_TRUE(
        db.Exec("create trigger refuse before insert on history begin select raise(abort, 'refused'); end"));
    EXPECT_FALSE(store.RecordCall("", "13800001111", "", "2024-03-01 09:00:00", "00:00:01"));
    EXPECT_EQ(env.LogRecords().back(), (Record{"SqliteDB", "refused"}));
    ASSERT_TRUE(db.Exec("drop table history"));
    // An engine error during the read gives Failed rather than CannotOpen.
    EXPECT_EQ(HistoryStore(db, "historyDlg").Search("1", [](const HistoryListRow&) {}), ReadResult::Failed);
    EXPECT_EQ(env.LogRecords().back(), (Record{"historyDlg", "no such table: history"}));
}

}  // namespace
