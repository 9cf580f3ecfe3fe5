// A call as the program keeps it: its state, duration and history row, with the
// engine's records fed by hand and no window.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/ErrorLog.h"
#include "app/Gbk.h"
#include "call/Call.h"
#include "sqlite/SqliteDB.h"
#include "stores/ContactStore.h"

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
        EXPECT_NE(LogText().find("WriteHistory failed, kept to retry: " + first), std::string::npos);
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

}  // namespace
