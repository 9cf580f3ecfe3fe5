#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "SandboxService.h"
#include "SipNetwork.h"
#include "WidgetTest.h"
#include "app/ErrorLog.h"

class CDlgLogin;
class CQuelmiDlg;

// The program as a subscriber meets it: one sandbox service and one SIP network
// (Kamailio checking the service's own accounts, the gateway billing every
// answered call at the service) for the whole suite; a fresh data folder, error
// log and loopback telephony engine for each test.
class JourneyTest : public ::testing::Test {
public:
    // The executable's shared services, started by its main(); the network may be
    // null only when the rig allows Kamailio to be missing.
    static void UseServices(SandboxService* sandboxService, SipNetwork* sipNetwork);

protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the login window as start-up does, types the account and password and
    // presses "登录"; true when the window closed with a successful login.
    bool LogIn(const QString& account, const QString& password);
    // The main window as the start-up order makes it after a login, shown but not run modally.
    std::unique_ptr<CQuelmiDlg> OpenMainWindow();
    // The telephony engine start-up creates, bound to loopback and playing files.
    void StartEngine();

    // An account's balance at the service, in yuan (-1 when unreadable).
    static double ServiceBalance(const std::string& accountId, const std::string& password);
    std::string LogText() const;

    static SandboxService* sandbox;
    static SipNetwork* network;  // none when Kamailio is missing (run by hand only)
    QTemporaryDir dir;
    std::unique_ptr<ErrorLog> log;
};
