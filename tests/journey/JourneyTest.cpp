/*
 * Gives each journey test the program's start-up state in a fresh temporary folder, all installed
 * on the CQuelmiApp singleton. That state is a data folder, an error log, the area-code and login
 * databases, the sandbox's client configuration pointed at the SIP network, a server request and a
 * loopback telephony engine. SetUp skips the test when no SIP network was handed in, and TearDown
 * clears the singleton's window, engine, session, databases and log instance in turn. LogIn drives
 * the login dialog with real key and mouse events, and OpenMainWindow registers the main window
 * with the app. ServiceBalance queries the service directly, and LogText reads the log back.
 */
#include "JourneyTest.h"
#include "LoggedIn.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QWindow>
#include <fstream>
#include <sstream>

#include "TestFiles.h"
#include "app/AppConfig.h"
#include "app/DataPaths.h"
#include "app/Gbk.h"
#include "app/QuelmiApp.h"
#include "controls/ButtonEdit.h"
#include "controls/ColorButton.h"
#include "login/DlgLogin.h"
#include "main/QuelmiDlg.h"
#include "service/HttpClient.h"
#include "service/ServerRequest.h"
#include "telephony/PjsuaApp.h"

// Shared by every test and set only through UseServices; both stay null until it is called.
SandboxService* JourneyTest::sandbox = nullptr;
SipNetwork* JourneyTest::network = nullptr;

void JourneyTest::UseServices(SandboxService* sandboxService, SipNetwork* sipNetwork) {
    sandbox = sandboxService;
    network = sipNetwork;
}

void JourneyTest::SetUp() {
    ASSERT_TRUE(sandbox != nullptr && sandbox->Running());
    // A missing network skips the test, while a missing or stopped sandbox fails it.
    if (network == nullptr) GTEST_SKIP() << "Kamailio is not installed";
    ASSERT_TRUE(dir.isValid());
    CQuelmiApp* app = CQuelmiApp::Instance();
    app->SetDataDir(dir.path().toStdString() + "/data");
    DataPaths::CreateFolder(app->dataDir());
    // The log lives inside the per-test data folder, so each test starts with its own file that
    // LogText later reads.
    log = std::make_unique<ErrorLog>(app->dataDir() + "/Quelmi.log");
    ErrorLog::SetInstance(log.get());
    app->SetVersion(CQuelmiApp::ReadVersion());
    ASSERT_TRUE(app->areaCodeDb().OpenAreaCodeDb(app->dataDir() + "/areaCode.db"));
    ASSERT_TRUE(app->loginDb().OpenLoginDb(app->dataDir() + "/loginInfo.db"));
    // Any session still open on the singleton is closed before the test logs in.
    app->session().Close();

    // The configuration the sandbox writes for its clients, with the SIP network's address.
    AppConfig config = AppConfig::FromText(ReadFile(sandbox->ClientConfigPath()));
    // Only sipServer is replaced; every other setting comes from the sandbox's file.
    config.sipServer = network->Server();
    AppConfig::Set(config);
    auto request = std::make_unique<ServerRequest>(config, &app->areaCodeDb());
    request->SetClientVersion(app->version());
    app->SetServerRequest(std::move(request));
    StartEngine();
}

void JourneyTest::TearDown() {
    CQuelmiApp* app = CQuelmiApp::Instance();
    // OpenMainWindow hands ownership to the test, so the app's pointer is cleared here rather than
    // left pointing at a destroyed window.
    app->SetMainWindow(nullptr);
    app->SetPjsuaApp(nullptr);
    app->session().Close();
    app->loginDb().Close();
    app->areaCodeDb().Close();
    ErrorLog::SetInstance(nullptr);
}

void JourneyTest::StartEngine() {
    std::unique_ptr<PjsuaApp> engine = StartLoopbackEngine(dir.path().toStdString());
    ASSERT_NE(engine, nullptr);
    CQuelmiApp::Instance()->SetPjsuaApp(std::move(engine));
}

bool JourneyTest::LogIn(const QString& account, const QString& password) {
    CDlgLogin dialog{TestSession()};
    dialog.show();
    dialog.activateWindow();
    // Key clicks need an exposed native window; LogIn returns false if none appears within the
    // wait.
    if (!WaitUntil([&] { return dialog.windowHandle() != nullptr && dialog.windowHandle()->isExposed(); }))
        return false;
    dialog.AccountBox()->setEditText(QString());
    dialog.AccountBox()->lineEdit()->setFocus();
    QTest::keyClicks(dialog.AccountBox()->lineEdit(), account);
    dialog.PasswordEdit()->setText(QString());
    dialog.PasswordEdit()->setFocus();
    QTest::keyClicks(dialog.PasswordEdit(), password);
    QTest::mouseClick(dialog.LoginButton(), Qt::LeftButton);
    // Done when the window closed with success, or went back to its form after a failure.
    bool started = dialog.IsLoggingIn();
    // started latches once the dialog reports a login in progress. A failure is then recognised
    // only after IsLoggingIn has gone true and back to false, so the wait cannot end before the
    // click is handled.
    WaitUntil([&] {
        started = started || dialog.IsLoggingIn();
        return dialog.result() == QDialog::Accepted || (started && !dialog.IsLoggingIn());
    });
    return dialog.result() == QDialog::Accepted;
}

std::unique_ptr<CQuelmiDlg> JourneyTest::OpenMainWindow() {
    auto window = std::make_unique<CQuelmiDlg>(TestSession());
    CQuelmiApp::Instance()->SetMainWindow(window.get());
    window->show();
    return window;
}

double JourneyTest::ServiceBalance(const std::string& accountId, const std::string& password) {
    ServerRequest request(AppConfig::Get());
    request.SetAccount(accountId, password);
    // Set directly because no login call is made on this request before SearchBalance.
    request.loggedIn = true;
    BalanceInfo info;
    std::string reason;
    if (request.SearchBalance(reason, info) != 0) {
        ADD_FAILURE() << "balance request failed: " << reason;
        return -1;
    }
    return info.balance;
}

std::string JourneyTest::LogText() const {
    // The log file is converted from GBK to UTF-8 so tests can search it with UTF-8 literals.
    return Gbk::ToUtf8(ReadFile(log->Path()));
}
