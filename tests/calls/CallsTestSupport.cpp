/*
 * Sets up and tears down each call test against the sandbox service and SIP network that the
 * executable's main() starts once and shares through two static pointers. SetUp gives each test a
 * fresh data folder under a temporary directory, an error log, the area-code database, a service
 * client built from the updated config and an opened account session, but no telephony engine.
 * UseEngine must run after SetUp: it installs a loopback engine and can register the demo account.
 * TearDown drops the engine before closing the session and the area-code database. The helpers
 * read the session's history table directly and rewrite the demo password in the SIP network's
 * subscriber file.
 */
#include "CallsTestSupport.h"

#include <sqlite3.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <fstream>
#include <sstream>

#include "LoggedIn.h"
#include "TestFiles.h"
#include "app/AppConfig.h"
#include "app/DataPaths.h"
#include "app/Gbk.h"
#include "app/QuelmiApp.h"
#include "controls/ColorButton.h"
#include "controls/DlgMessage.h"
#include "controls/StaticEx.h"
#include "service/ServerRequest.h"
#include "service/ServiceTypes.h"
#include "telephony/PjsuaApp.h"

// Builds the call from the test session's engine, address book and server client; the caller
// receives a new object and owns it or hands it on.
Call* AppCall() {
    AccountSession& session = TestSession();
    return new Call(session.services().pjsuaApp(), session.contactDb(), session.services().serverRequest());
}

// Null until main() calls UseServices, and reset to null when the run ends, so SetUp stops any
// test run without them.
SandboxService* CallsTest::sandbox = nullptr;
SipNetwork* CallsTest::network = nullptr;

void CallsTest::UseServices(SandboxService* sandboxService, SipNetwork* sipNetwork) {
    sandbox = sandboxService;
    network = sipNetwork;
}

void CallsTest::SetUp() {
    // Fails before any application state is changed when the sandbox is absent or stopped.
    ASSERT_TRUE(sandbox != nullptr && sandbox->Running());
    ASSERT_TRUE(dir.isValid());
    CQuelmiApp* app = CQuelmiApp::Instance();
    // Every path below derives from this folder, so each test starts with empty databases and an
    // empty log.
    app->SetDataDir(dir.path().toStdString() + "/data");
    DataPaths::CreateFolder(app->dataDir());
    // The fixture owns the log; the global instance is cleared in TearDown.
    log = std::make_unique<ErrorLog>(app->dataDir() + "/Quelmi.log");
    ErrorLog::SetInstance(log.get());
    ASSERT_TRUE(app->areaCodeDb().OpenAreaCodeDb(app->dataDir() + "/areaCode.db"));
    AppConfig config = AppConfig::Get();
    config.baseUrl = sandbox->BaseUrl();
    config.locationUrl = sandbox->LocationUrl();
    // Without a network, the config still names a server, on loopback, so code that reads it has a
    // value.
    config.sipServer = network != nullptr ? network->Server() : "127.0.0.1:9";
    AppConfig::Set(config);
    // Built after AppConfig::Set, from the config that points at the sandbox.
    app->SetServerRequest(std::make_unique<ServerRequest>(config, &app->areaCodeDb()));
    // Tests run without an engine unless they call UseEngine.
    app->SetPjsuaApp(nullptr);
    // The demo account, caller-ID display off, no local area code.
    ASSERT_NE(app->session().Open(DemoLogin(*sandbox)), SqliteDB::ContactDbState::Failed);
}

void CallsTest::TearDown() {
    CQuelmiApp* app = CQuelmiApp::Instance();
    // The engine goes first, before the session and databases it may use are closed.
    app->SetPjsuaApp(nullptr);
    app->session().Close();
    app->areaCodeDb().Close();
    ErrorLog::SetInstance(nullptr);
}

void CallsTest::UseEngine(bool files, bool registered) {
    std::unique_ptr<PjsuaApp> engine = StartLoopbackEngine(dir.path().toStdString(), files);
    ASSERT_NE(engine, nullptr);
    // Kept because ownership of the engine moves into the application on the next line.
    PjsuaApp* raw = engine.get();
    CQuelmiApp::Instance()->SetPjsuaApp(std::move(engine));
    if (registered) {
        CQuelmiApp* app = CQuelmiApp::Instance();
        BalanceInfo balance;  // caller-ID display has run out: the callee sees "anonymous"
        balance.display_vaild_date = "0天";
        ASSERT_TRUE(app->session().Register(&balance));
        if (network != nullptr) {
            // Only waits when a network exists, since otherwise no server answers the
            // registration; 200 is the SIP success status.
            ASSERT_TRUE(WaitUntil([&] { return raw->RegistrationStatus() == 200; }));
        }
    }
}

std::string CallsTest::LogText() const {
    return Gbk::ToUtf8(ReadFile(log->Path()));  // the log is written in GBK
}

std::vector<std::string> CallsTest::HistoryRows() const {
    std::vector<std::string> rows;
    sqlite3* db = CQuelmiApp::Instance()->session().contactDb().Handle();
    sqlite3_stmt* st = nullptr;
    // A failed prepare returns no rows, the same result as an empty table.
    if (sqlite3_prepare_v2(db, "select number, nickName, city, duration from history order by id", -1, &st,
                           nullptr) != SQLITE_OK)
        return rows;
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::string row;
        for (int c = 0; c < 4; ++c) {
            const unsigned char* text = sqlite3_column_text(st, c);
            if (c > 0) row += "|";
            // NULL columns become empty strings, so a call with no nickname reads like
            // "13800138000||北京|00:00:12".
            row += text != nullptr ? reinterpret_cast<const char*>(text) : "";
        }
        rows.push_back(row);
    }
    sqlite3_finalize(st);
    return rows;
}

bool CallsTest::SetNetworkPassword(const std::string& password) {
    // Without a network there is no subscriber table to change.
    if (network == nullptr) return false;
    const std::string file = network->Dir() + "/accounts.sqlite";
    sqlite3* db = nullptr;
    bool written = false;
    if (sqlite3_open(file.c_str(), &db) == SQLITE_OK) {
        // Waits up to 5000 ms when the server holds a lock on the same file.
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "update subscriber set password = ?1 where username = ?2", -1, &st,
                               nullptr) == SQLITE_OK) {
            sqlite3_bind_text(st, 1, password.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, sandbox->DemoAccountId().c_str(), -1, SQLITE_TRANSIENT);
            // True only when exactly one row changed; an unknown username changes none and returns
            // false.
            written = sqlite3_step(st) == SQLITE_DONE && sqlite3_changes(db) == 1;
        }
        sqlite3_finalize(st);
    }
    // Closing is needed even after a failed open, since sqlite3_open can still return a handle.
    sqlite3_close(db);
    return written;
}
