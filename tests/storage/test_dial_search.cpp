/*
 * Checks dial-pad search over "contact.db": DialSearchSource::Load reads user contacts and history
 * into DialSearchRows, DialSearch::Build indexes them, and Search turns keypad digits into ranked
 * name and number results. The fixture seeds the file through SqliteDB, and a parameter table
 * drives each digit string through Load, Build and Search with at most 8 results. DialSearchWorker
 * is tested through its callback: Collector stores each ticket and its results under a mutex and
 * lets the test wait for the n-th report, while a mutex held by the test or a promise fixes when a
 * rebuild's loader runs.
 */
#include "search/DialSearch.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "StorageTestEnv.h"
#include "search/DialSearchSource.h"
#include "search/DialSearchWorker.h"
#include "sqlite/SqliteDB.h"

namespace {

// A "contact.db" with a few contacts (one of them the seeded customer-service row)
// and a history where 13700000001 was called twice under different names.
class DialSearchSourceTest : public ::testing::Test {
protected:
    // The support number is set before the file is opened; the expected contacts leave out the
    // seeded customer-service row and also 无号码, whose only number is empty.
    void SetUp() override {
        env.SetSupportNumber("4008000000");
        path = env.PathOf("contact.db");
        ASSERT_TRUE(db.OpenContactDb(path));
        // 张三 has an empty phone2 and a phone3, and 13700000001 is in history twice; the tests
        // expect empty and NULL numbers to be dropped and only the latest name of a repeated
        // number to be kept.
        ASSERT_TRUE(
            db.Exec("insert into contact(nickName, spell, phone1, phone2, phone3) values"
                    "('王五', 'wangwu', '13900000003', '', NULL),"
                    "('张三', 'zhangsan', '13800000001', '', '01087654321'),"
                    "('李四', 'lisi', '13600000002', NULL, NULL),"
                    "('无号码', 'wuhaoma', '', NULL, NULL);"
                    "insert into history(nickName, number, startTime) values"
                    "('旧名字', '13700000001', '2026-12-01 09:00:00'),"
                    "('', '02112345678', '2026-12-02 09:00:00'),"
                    "('新名字', '13700000001', '2026-12-03 09:00:00'),"
                    "('张三', '13800000001', '2026-11-30 09:00:00');"));
    }
    StorageTestEnv env;
    std::string path;
    SqliteDB db;
};

// Gives "name:first number", or "name:" for a row without numbers, so whole lists compare as
// strings.
std::vector<std::string> Names(const std::vector<DialSearchRow>& rows) {
    std::vector<std::string> names;
    for (const DialSearchRow& r : rows)
        names.push_back(r.name + ":" + (r.numbers.empty() ? "" : r.numbers[0]));
    return names;
}

TEST_F(DialSearchSourceTest, ReadsUserContactsInPinyinOrderAndLatestHistoryNumbers) {
    DialSearchRows rows;
    ASSERT_TRUE(DialSearchSource::Load(path, rows));
    // Pinyin order: lisi, wangwu, zhangsan.
    EXPECT_EQ(Names(rows.contacts),
              (std::vector<std::string>{"李四:13600000002", "王五:13900000003", "张三:13800000001"}));
    ASSERT_EQ(rows.contacts.size(), 3u);
    EXPECT_EQ(rows.contacts[2].numbers, (std::vector<std::string>{"13800000001", "01087654321"}));
    // One row per number, latest start time first: 12-03, then 12-02, then 11-30.
    EXPECT_EQ(Names(rows.history),
              (std::vector<std::string>{"新名字:13700000001", ":02112345678", "张三:13800000001"}));
    EXPECT_TRUE(env.LogRecords().empty());
}

TEST_F(DialSearchSourceTest, MissingFileIsLoggedAndNotCreated) {
    // The folder "gone" does not exist, so the open fails and is logged once, with the path.
    const std::string missing = env.PathOf("gone/contact.db");
    DialSearchRows rows;
    EXPECT_FALSE(DialSearchSource::Load(missing, rows));
    const auto records = env.LogRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].reason, "open sqlite database failed:" + missing);
    const std::string beside = env.PathOf("other.db");
    EXPECT_FALSE(DialSearchSource::Load(beside, rows));
    // Load opens only an existing file; a failed load leaves no file behind.
    EXPECT_FALSE(std::filesystem::exists(beside));
}

TEST_F(DialSearchSourceTest, EngineErrorIsLoggedAndReported) {
    ASSERT_TRUE(db.Exec("drop table history"));
    DialSearchRows rows;
    // When loading through an already open handle, the engine's own message is logged under the
    // source file's name.
    EXPECT_FALSE(DialSearchSource::Load(db.Handle(), rows));
    const auto records = env.LogRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].module, "DialSearchSource.cpp");
    EXPECT_EQ(records[0].reason, "no such table: history");
}

// The name becomes the test-name suffix through the lambda at the end of the instantiation, so it
// must be unique and made only of letters, digits and underscores.
struct SearchCase {
    const char* name;
    const char* digits;
    std::vector<std::string> expected;  // "name:number", best first
};

// Lets gtest print a failing case as its name and digits instead of as raw bytes.
void PrintTo(const SearchCase& c, std::ostream* os) {
    *os << c.name << " \"" << c.digits << "\"";
}

class DialSearchResults : public DialSearchSourceTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(DialSearchResults, BestFirstEachNumberOnce) {
    DialSearchRows rows;
    ASSERT_TRUE(DialSearchSource::Load(path, rows));
    DialSearch search;
    search.Build(std::move(rows));
    std::vector<std::string> got;
    // At most 8 results; every case here expects fewer.
    for (const DialSearch::Result& r : search.Search(GetParam().digits, 8))
        got.push_back(r.name + ":" + r.number);
    EXPECT_EQ(got, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DialSearchResults,
    ::testing::Values(SearchCase{"initialsZS", "97", {"张三:13800000001"}},
                      SearchCase{"syllableStartsZHandXI", "94", {"张三:13800000001", "新名字:13700000001"}},
                      SearchCase{"fullPinyin", "9426", {"张三:13800000001"}},
                      // A contact's second number; the history row of the same number is not repeated.
                      SearchCase{"contactSecondNumber", "8765", {"张三:01087654321"}},
                      SearchCase{"historyNumber", "137", {"新名字:13700000001"}},
                      SearchCase{"historyWithoutName", "0211", {":02112345678"}},
                      // Prefix matches before matches inside; contacts before history at equal matches.
                      SearchCase{
                          "numbersPrefixFirst",
                          "13",
                          {"李四:13600000002", "王五:13900000003", "张三:13800000001", "新名字:13700000001"}},
                      SearchCase{"nothing", "555", {}}, SearchCase{"notDigitsOnKeypad", "zs", {}}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

// The worker reports every search; the test waits for the ticket it wants.
class Collector {
public:
    // Wakes every waiter; each one re-checks the number of reports.
    void Add(uint64_t ticket, std::vector<DialSearch::Result> results) {
        std::lock_guard<std::mutex> lock(mutex_);
        reports_.push_back({ticket, std::move(results)});
        changed_.notify_all();
    }
    // The results of the n-th report (waits up to 10 s for it); false when it did not come.
    bool Wait(size_t n, uint64_t& ticket, std::vector<DialSearch::Result>& results) {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate also covers reports that came before the wait, and spurious wake-ups.
        if (!changed_.wait_for(lock, std::chrono::seconds(10), [&] { return reports_.size() > n; }))
            return false;
        ticket = reports_[n].first;
        // Copied out, so the caller's results stay valid after the lock is released.
        results = reports_[n].second;
        return true;
    }
    size_t Count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return reports_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<uint64_t, std::vector<DialSearch::Result>>> reports_;
};

TEST_F(DialSearchSourceTest, WorkerSearchesTheLatestDigitsAndAgainAfterARebuild) {
    Collector collector;
    std::mutex gate;
    std::unique_lock<std::mutex> held(gate);  // the first load waits until both queries are asked
    DialSearchWorker worker(
        [&](uint64_t t, std::vector<DialSearch::Result> r) { collector.Add(t, std::move(r)); }, nullptr, 8);
    const std::string file = path;
    // The loader blocks on `gate` until the test unlocks it, so both searches below are queued
    // while the first build is still loading.
    worker.Rebuild([&gate, file](DialSearchRows& rows) {
        std::lock_guard<std::mutex> wait(gate);
        return DialSearchSource::Load(file, rows);
    });
    worker.Search(1, "9");
    worker.Search(2, "97");
    // Releasing the gate lets the load finish; the worker then searches only the digits given
    // last, under ticket 2.
    held.unlock();
    uint64_t ticket = 0;
    std::vector<DialSearch::Result> results;
    ASSERT_TRUE(collector.Wait(0, ticket, results));
    EXPECT_EQ(ticket, 2u);  // "9" was replaced before it ran
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].name, "张三");

    // A contact added: the rebuild searches "97" again and finds both.
    ASSERT_TRUE(
        db.Exec("insert into contact(nickName, spell, phone1) values('周舒', 'zhoushu', '18900000009')"));
    // No new digits are given: the worker repeats the last ones, "97", on the fresh rows, and 周舒
    // (zhoushu, z and s) joins 张三 and comes after it in pinyin order.
    worker.Rebuild([file](DialSearchRows& rows) { return DialSearchSource::Load(file, rows); });
    ASSERT_TRUE(collector.Wait(1, ticket, results));
    EXPECT_EQ(ticket, 2u);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].name, "张三");
    EXPECT_EQ(results[1].name, "周舒");

    // Forgotten digits are not searched again after the next rebuild: after the build
    // a search would report at once; none comes in half a second.
    worker.Forget();
    std::promise<void> loaded;
    worker.Rebuild([&loaded, file](DialSearchRows& rows) {
        const bool ok = DialSearchSource::Load(file, rows);
        loaded.set_value();
        return ok;
    });
    // The promise shows that the loader has run; the half-second sleep then gives any search
    // report time to arrive, so the count must stay at the two already seen.
    ASSERT_EQ(loaded.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(collector.Count(), 2u);
}

}  // namespace
