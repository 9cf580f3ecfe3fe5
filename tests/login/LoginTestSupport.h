#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "SandboxService.h"
#include "SipNetwork.h"
#include "WidgetTest.h"
#include "app/ErrorLog.h"
#include "login/DlgLogin.h"

// Generous bounds: the sandbox processes and the engine run under the sanitizers
// on a shared machine. No test asserts on time.
constexpr int kWaitMs = 30000;

// A row of the login table as stored.
struct StoredLogin {
    std::string password;  // the stored form
    int rememberPwd = 0;
    int autoLogin = 0;
    int recentLogin = 0;
};

// Each test gets a fresh data folder, error log, "loginInfo.db" and service
// client aimed at the sandbox service; the sandbox and Kamailio (with the demo
// account) run once for the whole executable, started by its main().
class LoginWindowTest : public ::testing::Test {
public:
    // The executable's shared services, started by its main(); the network may be
    // null only when the rig allows Kamailio to be missing.
    static void UseServices(SandboxService* sandboxService, SipNetwork* sipNetwork);

protected:
    void SetUp() override;
    void TearDown() override;

    // A telephony engine bound to loopback, playing files instead of a sound card.
    void UseEngine();
    // Points the service client at another base address.
    void UseBaseUrl(const std::string& baseUrl);

    // Opens and shows the window (which may start an automatic login).
    std::unique_ptr<CDlgLogin> Open();
    // Types into the two boxes as the user does (an empty text leaves a box empty).
    static void Type(CDlgLogin& dialog, const QString& account, const QString& password);
    static void ClickLogin(CDlgLogin& dialog);
    // Waits for the window to end its login attempt (success or a handled failure).
    static bool WaitForOutcome(CDlgLogin& dialog, int& handled);

    void InsertRow(const std::string& account, const std::string& stored, int remember, int autoLogin,
                   int recent);
    std::optional<StoredLogin> RowOf(const std::string& account);
    std::string LogText() const;

    static SandboxService* sandbox;
    static SipNetwork* network;  // none when Kamailio is missing (run by hand only)
    QTemporaryDir dir;
    std::unique_ptr<ErrorLog> log;
};
