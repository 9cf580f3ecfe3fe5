/*
 * Fixture support for the login-window tests: SetUp gives each test a fresh data folder inside its
 * own temporary directory, an error log installed as the global instance, an open login database
 * and a service client aimed at the shared sandbox, and TearDown releases that app-wide state
 * again. The static sandbox and network pointers are set once by UseServices before any test runs,
 * and SetUp refuses to go on without a running sandbox. The helpers open and drive the login
 * window the way a user would and wait for its outcome. They also read and write rows of the login
 * table directly through SQLite, so tests can seed and check remembered-login state without going
 * through the application's own store.
 */
#include "LoginTestSupport.h"
#include "LoggedIn.h"

#include <sqlite3.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QTest>
#include <QWindow>
#include <fstream>
#include <sstream>

#include "TestFiles.h"
#include "app/AppConfig.h"
#include "app/DataPaths.h"
#include "app/QuelmiApp.h"
#include "controls/ButtonEdit.h"
#include "controls/ColorButton.h"
#include "controls/DlgMessage.h"
#include "controls/StaticEx.h"
#include "service/LoginFetch.h"

// Shared by every test of the executable; null until UseServices runs, which SetUp asserts
// against.
SandboxService* LoginWindowTest::sandbox = nullptr;
SipNetwork* LoginWindowTest::network = nullptr;

void LoginWindowTest::UseServices(SandboxService* sandboxService, SipNetwork* sipNetwork) {
    sandbox = sandboxService;
    network = sipNetwork;
}

void LoginWindowTest::SetUp() {
    ASSERT_TRUE(sandbox != nullptr && sandbox->Running());
    ASSERT_TRUE(dir.isValid());
    CQuelmiApp* app = CQuelmiApp::Instance();
    // The data folder lies inside the per-test temporary directory, so each test starts with no
    // login rows, user folders or log left by another.
    app->SetDataDir(dir.path().toStdString() + "/data");
    DataPaths::CreateFolder(app->dataDir());
    log = std::make_unique<ErrorLog>(app->dataDir() + "/Quelmi.log");
    // TearDown clears this global before the fixture's unique_ptr destroys the log, so the
    // instance never points at a freed log.
    ErrorLog::SetInstance(log.get());
    app->loginDb().OpenLoginDb(app->dataDir() + "/loginInfo.db");
    // Closes any session an earlier test left logged in.
    app->session().Close();
    app->SetVersion(CQuelmiApp::ReadVersion());

    AppConfig config = AppConfig::Get();
    config.baseUrl = sandbox->BaseUrl();
    // Without Kamailio, registrations go to a loopback port nobody answers.
    config.sipServer = network != nullptr ? network->Server() : "127.0.0.1:9";
    // Stored before UseBaseUrl, which reads AppConfig::Get again, so the new client and the SIP
    // server setting come from the same configuration.
    AppConfig::Set(config);
    UseBaseUrl(config.baseUrl);
    // No telephony engine by default; tests that need one call UseEngine.
    app->SetPjsuaApp(nullptr);
}

void LoginWindowTest::TearDown() {
    CQuelmiApp* app = CQuelmiApp::Instance();
    // The engine is dropped before the session and the login database are closed.
    app->SetPjsuaApp(nullptr);
    app->session().Close();
    app->loginDb().Close();
    ErrorLog::SetInstance(nullptr);
}

void LoginWindowTest::UseEngine() {
    std::unique_ptr<PjsuaApp> engine = StartLoopbackEngine(dir.path().toStdString());
    // A failed start leaves the app without an engine and stops the test here.
    ASSERT_NE(engine, nullptr);
    CQuelmiApp::Instance()->SetPjsuaApp(std::move(engine));
}

void LoginWindowTest::UseBaseUrl(const std::string& baseUrl) {
    CQuelmiApp* app = CQuelmiApp::Instance();
    AppConfig config = AppConfig::Get();
    config.baseUrl = baseUrl;
    auto request = std::make_unique<ServerRequest>(config, &app->areaCodeDb());
    // SetUp sets the app version before calling this, so the client reports the version read at
    // start-up.
    request->SetClientVersion(app->version());
    app->SetServerRequest(std::move(request));
}

// The window is shown without waiting for its result, so a caller can still drive it.
std::unique_ptr<CDlgLogin> LoginWindowTest::Open() {
    auto dialog = std::make_unique<CDlgLogin>(TestSession());
    dialog->show();
    dialog->activateWindow();
    // An automatic login may already have closed the window again.
    EXPECT_TRUE(WaitUntil([&] {
        // Either condition ends the wait: an automatic login can accept and hide the window before
        // it is ever exposed.
        return (dialog->windowHandle() != nullptr && dialog->windowHandle()->isExposed()) ||
               dialog->result() == QDialog::Accepted;
    }));
    return dialog;
}

void LoginWindowTest::Type(CDlgLogin& dialog, const QString& account, const QString& password) {
    // The box is cleared first, so the typed text replaces a remembered account instead of being
    // appended to it.
    dialog.AccountBox()->setEditText(QString());
    dialog.AccountBox()->lineEdit()->setFocus();
    // Typed key by key into the focused editor, so the window sees the same edits a keyboard would
    // give.
    QTest::keyClicks(dialog.AccountBox()->lineEdit(), account);
    dialog.PasswordEdit()->setText(QString());
    dialog.PasswordEdit()->setFocus();
    QTest::keyClicks(dialog.PasswordEdit(), password);
}

void LoginWindowTest::ClickLogin(CDlgLogin& dialog) {
    QTest::mouseClick(dialog.LoginButton(), Qt::LeftButton);
}

bool LoginWindowTest::WaitForOutcome(CDlgLogin& dialog, int& handled) {
    // `handled` is a counter the caller's handlers raise; the fetch must also be idle, so no reply
    // of the attempt is still due.
    return WaitUntil([&] { return handled > 0 && !dialog.Fetch()->busy(); });
}

// Writes straight into the table, bypassing the application's store, so a test can seed any stored
// form, plain text included.
void LoginWindowTest::InsertRow(const std::string& account, const std::string& stored, int remember,
                                int autoLogin, int recent) {
    sqlite3_stmt* st = nullptr;
    sqlite3* db = CQuelmiApp::Instance()->loginDb().Handle();
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "insert into login(account, password, rememberPwd, autoLogin, recentLogin) "
                                 "values(?1, ?2, ?3, ?4, ?5)",
                                 -1, &st, nullptr),
              SQLITE_OK);
    // SQLITE_TRANSIENT makes SQLite copy the strings, which need not outlive the call.
    sqlite3_bind_text(st, 1, account.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, stored.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 3, remember);
    sqlite3_bind_int(st, 4, autoLogin);
    sqlite3_bind_int(st, 5, recent);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
}

std::optional<StoredLogin> LoginWindowTest::RowOf(const std::string& account) {
    sqlite3_stmt* st = nullptr;
    sqlite3* db = CQuelmiApp::Instance()->loginDb().Handle();
    if (sqlite3_prepare_v2(db,
                           "select password, rememberPwd, autoLogin, recentLogin from login where account=?1",
                           -1, &st, nullptr) != SQLITE_OK)
        return std::nullopt;
    sqlite3_bind_text(st, 1, account.c_str(), -1, SQLITE_TRANSIENT);
    std::optional<StoredLogin> row;
    if (sqlite3_step(st) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(st, 0);
        // A NULL password column is read as an empty string.
        row = StoredLogin{text != nullptr ? reinterpret_cast<const char*>(text) : "",
                          sqlite3_column_int(st, 1), sqlite3_column_int(st, 2), sqlite3_column_int(st, 3)};
    }
    sqlite3_finalize(st);
    return row;
}

std::string LoginWindowTest::LogText() const {
    // The whole log file, for tests that look for a logged error text.
    return ReadFile(log->Path());
}
