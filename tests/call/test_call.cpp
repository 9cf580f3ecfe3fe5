// A call as the program keeps it: its state, duration and history row, with the
// engine's records fed by hand and no window.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/ErrorLog.h"
#include "app/Gbk.h"
#include "call/Call.h"
#include "call/PendingHistory.h"
#include "sqlite/SqliteDB.h"
#include "stores/ContactStore.h"
#include "stores/HistoryJournal.h"

namespace {

const std::string kMobile = "13912345678";

CallInfo Record(int id, int state, int status = 0, const std::string& reason = std::string()) {
    CallInfo info;
    info.id = id;
    info.state = state;
    info.last_status = status;
    info.last_status_text = reason;
    return info;
}

class CallTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        log = std::make_unique<ErrorLog>(Path("Quelmi.log"));
        ErrorLog::SetInstance(log.get());
        ASSERT_TRUE(db.OpenContactDb(Path("contact.db")));
    }
    void TearDown() override {
        PendingHistory::Instance().SetRetryInterval(PendingHistory::kRetryMs);
        SqliteDB::SetBusyTimeout(5000);
        db.Close();
        ErrorLog::SetInstance(nullptr);
    }

    // The same address book again (it exists: OpenContactDb creates nothing).
    void Reopen() {
        db.OpenContactDb(Path("contact.db"));
        ASSERT_TRUE(db.IsOpen());
    }

    std::string Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)).toStdString(); }

    // A call to `number` on the engine's call 3, without engine or location lookup.
    std::unique_ptr<Call> Dial(const std::string& number) {
        auto call = std::make_unique<Call>(nullptr, db, nullptr);
        call->SetNumber(number);
        call->SetId(3);
        return call;
    }

    // The duration of the history row of this number ("" when there is none).
    std::string Duration(const std::string& number) {
        return db.SelectText("duration", "history", "number=" + SqliteDB::Quote(number));
    }

    std::string LogText() const {
        std::ifstream in(log->Path(), std::ios::binary);
        std::ostringstream raw;
        raw << in.rdbuf();
        return Gbk::ToUtf8(raw.str());
    }

    QTemporaryDir dir;
    std::unique_ptr<ErrorLog> log;
    SqliteDB db;
};

// How a call went decides its history row and the balance refresh.
TEST_F(CallTest, EndsWithItsHistoryRowAndBalanceRefresh) {
    struct Case {
        const char* name;
        std::vector<int> states;  // before the disconnection
        int ticks;                // answered seconds
        int status;               // final SIP status
        const char* duration;     // the history row's, "" for none
        int refreshes;            // balance refreshes asked for
    };
    const Case cases[] = {
        {"answered, hung up after 65 s", {1, 3, 5}, 65, 200, "00:01:05", 1},
        {"cancelled while ringing", {1, 3}, 0, 487, "00:00:00", 0},
        {"busy after ringing", {1, 3}, 0, 486, "00:00:00", 0},
        {"refused before ringing", {1}, 0, 404, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(db.Exec("DELETE FROM history"));
        std::unique_ptr<Call> call = Dial(kMobile);
        QSignalSpy refresh(call.get(), &Call::accountInfoRequested);
        QSignalSpy written(call.get(), &Call::historyChanged);
        QSignalSpy states(call.get(), &Call::stateChanged);
        for (int state : c.states) call->OnCallState(Record(3, state));
        call->OnCallState(Record(7, CallStateCode::kDisconnected, 200, "stray"));  // another call's end
        for (int i = 0; i < c.ticks; ++i) call->OnDurationTick();
        EXPECT_EQ(call->Seconds(), c.ticks);
        EXPECT_TRUE(call->Active());
        call->OnCallState(Record(3, CallStateCode::kDisconnected, c.status, "reason"));
        EXPECT_FALSE(call->Active());
        EXPECT_EQ(call->Seconds(), 0);
        EXPECT_EQ(states.count(), int(c.states.size()) + 1);  // the stray record was ignored
        EXPECT_EQ(Duration(kMobile), c.duration);
        EXPECT_EQ(written.count(), *c.duration != '\0' ? 1 : 0);
        EXPECT_EQ(refresh.count(), c.refreshes);
    }
}

// The called number's contact gives the name and location the call shows and records.
TEST_F(CallTest, NamesTheContactItCalls) {
    ContactNumbers numbers;
    numbers.phones[0] = kMobile;
    numbers.cities[0] = "江苏南京";
    ASSERT_GT(ContactStore(db).Add("张三", numbers), 0);
    std::unique_ptr<Call> call = Dial(kMobile);
    EXPECT_EQ(call->Name(), "张三");
    EXPECT_EQ(call->City(), "江苏南京");
    call->OnCallState(Record(3, CallStateCode::kEarly));
    call->OnCallState(Record(3, CallStateCode::kDisconnected, 487));
    EXPECT_EQ(db.SelectText("nickName", "history", "number=" + SqliteDB::Quote(kMobile)), "张三");
    EXPECT_EQ(db.SelectText("city", "history", "number=" + SqliteDB::Quote(kMobile)), "江苏南京");
}

// A disconnection while the engine has no network is the network's end, unless
// the user hung up.
TEST_F(CallTest, TellsANetworkEndFromAHangUp) {
    for (bool hangUp : {false, true}) {
        SCOPED_TRACE(hangUp ? "hung up" : "network gone");
        std::unique_ptr<Call> call = Dial(kMobile);
        QSignalSpy lost(call.get(), &Call::networkLostChanged);
        QSignalSpy states(call.get(), &Call::stateChanged);
        call->OnNetworkReachable(false);  // before dialling: not this call's concern
        EXPECT_EQ(lost.count(), 0);
        call->OnCallState(Record(3, CallStateCode::kCalling));
        call->OnCallState(Record(3, CallStateCode::kConfirmed));
        call->OnNetworkReachable(false);
        ASSERT_EQ(lost.count(), 1);
        EXPECT_TRUE(call->NetworkLost());
        if (hangUp) call->Hangup();
        call->OnCallState(Record(3, CallStateCode::kDisconnected, 408, "Request Timeout"));
        ASSERT_EQ(states.count(), 3);
        EXPECT_EQ(states.last().at(1).toBool(), !hangUp);
        EXPECT_FALSE(call->NetworkLost());
    }
}

// A history row that cannot be written is logged, announced and kept: the next
// call's write puts it in first.
TEST_F(CallTest, KeepsAFailedHistoryRowForTheNextWrite) {
    const std::string first = "13800000001";
    const std::string second = "13800000002";
    {
        std::unique_ptr<Call> call = Dial(first);
        QSignalSpy failed(call.get(), &Call::historyWriteFailed);
        call->OnCallState(Record(3, CallStateCode::kEarly));
        db.Close();  // the address book is gone for a moment
        call->OnCallState(Record(3, CallStateCode::kDisconnected, 487));
        EXPECT_EQ(failed.count(), 1);
        EXPECT_EQ(Call::PendingHistoryRows(), 1);
        EXPECT_NE(LogText().find("WriteHistory failed, kept to retry"), std::string::npos);
        EXPECT_EQ(LogText().find(first), std::string::npos) << "the error log outlives 清空";
    }
    Reopen();
    EXPECT_EQ(Duration(first), "");
    std::unique_ptr<Call> call = Dial(second);
    call->OnCallState(Record(3, CallStateCode::kEarly));
    call->OnCallState(Record(3, CallStateCode::kDisconnected, 487));
    EXPECT_EQ(Duration(first), "00:00:00");
    EXPECT_EQ(Duration(second), "00:00:00");
    EXPECT_EQ(Call::PendingHistoryRows(), 0);
}

// Without a later call, the row is tried again when its call goes away.
TEST_F(CallTest, TriesAFailedHistoryRowAgainWhenItsCallGoes) {
    std::unique_ptr<Call> call = Dial(kMobile);
    call->OnCallState(Record(3, CallStateCode::kEarly));
    db.Close();
    call->OnCallState(Record(3, CallStateCode::kDisconnected, 487));
    ASSERT_EQ(Call::PendingHistoryRows(), 1);
    Reopen();
    call.reset();
    EXPECT_EQ(Duration(kMobile), "00:00:00");
    EXPECT_EQ(Call::PendingHistoryRows(), 0);
}

// Another connection holds the write lock of "contact.db", as an import does.
class WriteLock {
public:
    explicit WriteLock(const std::string& path) {
        if (sqlite3_open(path.c_str(), &db_) == SQLITE_OK)
            held_ = sqlite3_exec(db_, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~WriteLock() { sqlite3_close_v2(db_); }  // rolls back
    bool Held() const { return held_; }

private:
    sqlite3* db_ = nullptr;
    bool held_ = false;
};

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A row the file would not take (an import holds it past the busy wait) is kept
// in a journal beside the address book (owner only) and written once the file is
// free, without waiting for another call.
TEST_F(CallTest, WritesAKeptRowOnceTheAddressBookIsFreeAgain) {
    db.Close();
    SqliteDB::SetBusyTimeout(100);
    Reopen();
    PendingHistory::Instance().SetRetryInterval(100);
    std::unique_ptr<Call> call = Dial(kMobile);
    call->OnCallState(Record(3, CallStateCode::kEarly));
    const std::string journal = HistoryJournal::PathFor(Path("contact.db"));
    {
        WriteLock lock(Path("contact.db"));
        ASSERT_TRUE(lock.Held());
        call->OnCallState(Record(3, CallStateCode::kDisconnected, 487));
        EXPECT_EQ(Call::PendingHistoryRows(), 1);
        struct stat info {};
        ASSERT_EQ(::stat(journal.c_str(), &info), 0) << "no journal at " << journal;
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_NE(FileText(journal).find(kMobile), std::string::npos);
        QTest::qWait(300);  // tries while the lock is held fail and keep it
        EXPECT_EQ(Call::PendingHistoryRows(), 1);
    }
    QSignalSpy written(&PendingHistory::Instance(), &PendingHistory::written);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Duration(kMobile) == "00:00:00"; }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Call::PendingHistoryRows() == 0; }, 5000));
    EXPECT_GE(written.count(), 1);
    struct stat info {};
    EXPECT_NE(::stat(journal.c_str(), &info), 0) << "the journal outlived its rows";
}

// While an import holds the address book, a call's end does not wait for it on
// this thread: the row is kept at once and written after the import.
TEST_F(CallTest, DoesNotWaitForARunningImport) {
    PendingHistory::Instance().SetRetryInterval(100);
    std::vector<ContactCard> cards;
    for (int i = 0; i < 300; ++i)
        cards.push_back({"导入" + std::to_string(i), {std::to_string(13700000000 + i)}});
    std::promise<void> inside;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::thread import([&] {
        ContactImportCounts counts;
        ContactStore(Path("contact.db"), "ImportTest").Import(cards, counts, [&](size_t done) {
            if (done == 0) {
                inside.set_value();
                released.wait_for(std::chrono::seconds(60));
            }
        });
    });
    const bool running = inside.get_future().wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    if (running) {
        std::unique_ptr<Call> call = Dial(kMobile);
        call->OnCallState(Record(3, CallStateCode::kEarly));
        call->OnCallState(Record(3, CallStateCode::kDisconnected, 487));
        EXPECT_EQ(Call::PendingHistoryRows(), 1);
        EXPECT_EQ(LogText().find("database is locked"), std::string::npos) << LogText();
    }
    release.set_value();
    import.join();
    ASSERT_TRUE(running);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Duration(kMobile) == "00:00:00"; }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Call::PendingHistoryRows() == 0; }, 5000));
}

// Rows an earlier run kept in the journal are written in this one.
TEST_F(CallTest, WritesTheRowsAnEarlierRunKept) {
    PendingHistory::Instance().SetRetryInterval(100);
    std::string error;
    ASSERT_TRUE(
        HistoryJournal::Save(Path("contact.db"),
                             {{"张三", "13800000009", "北京", "2026-01-02 03:04:05", "00:01:02", 3},
                              {"tab\tand\nline", "13800000010", "", "2026-01-02 03:05:00", "00:00:00", 1}},
                             error))
        << error;
    std::unique_ptr<Call> call = Dial(kMobile);  // the program uses the address book again
    EXPECT_TRUE(QTest::qWaitFor([&] { return Call::PendingHistoryRows() == 0; }, 20000));
    EXPECT_EQ(Duration("13800000009"), "00:01:02");
    EXPECT_EQ(db.SelectText("nickName", "history", "number='13800000010'"), "tab\tand\nline");
    EXPECT_EQ(db.SelectText("city", "history", "number='13800000009'"), "北京");
}

// A row that keeps failing is given up at last: logged, out of the journal, and
// the user is told once.
TEST_F(CallTest, GivesUpARowThatKeepsFailingAndSaysSoOnce) {
    db.Close();
    SqliteDB::SetBusyTimeout(10);
    Reopen();
    PendingHistory::Instance().SetRetryInterval(20);
    QSignalSpy givenUp(&PendingHistory::Instance(), &PendingHistory::givenUp);
    WriteLock lock(Path("contact.db"));
    ASSERT_TRUE(lock.Held());
    std::unique_ptr<Call> call = Dial(kMobile);
    call->OnCallState(Record(3, CallStateCode::kEarly));
    call->OnCallState(Record(3, CallStateCode::kDisconnected, 487));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Call::PendingHistoryRows() == 0; }, 60000));
    QTest::qWait(200);
    ASSERT_EQ(givenUp.count(), 1);
    EXPECT_EQ(givenUp.at(0).at(0).toInt(), 1);
    EXPECT_NE(LogText().find("WriteHistory given up"), std::string::npos);
    EXPECT_EQ(LogText().find(kMobile), std::string::npos) << "the error log outlives 清空";
    EXPECT_TRUE(FileText(HistoryJournal::PathFor(Path("contact.db"))).empty());
}

// A damaged or hostile journal costs nothing but its bad lines.
TEST(HistoryJournalTest, ReadsOnlyWellFormedLines) {
    QTemporaryDir dir;
    const std::string db = dir.filePath("contact.db").toStdString();
    {
        std::ofstream out(HistoryJournal::PathFor(db), std::ios::binary);
        out << "a\t13800000001\t\t2026-01-01 00:00:00\t00:00:01\t2\n"
            << "too\tfew\n"
            << "bad\\x\t13800000002\t\t\t\t1\n"
            << "\t\t\t\t\t1\n"                     // no number
            << "b\t13800000003\t\t\t\t99999999\n"  // tries out of range
            << std::string(HistoryJournal::kMaxFieldBytes + 1, 'x') << "\t13800000004\t\t\t\t1\n"
            << "c\t13800000005\t\t\t\t4";  // last line without its end
    }
    const std::vector<PendingHistoryRow> rows = HistoryJournal::Load(db);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].number, "13800000001");
    EXPECT_EQ(rows[0].tries, 2);
    EXPECT_EQ(rows[1].number, "13800000005");
    EXPECT_EQ(rows[1].tries, 4);
}

}  // namespace
