#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "SandboxService.h"
#include "SipNetwork.h"
#include "TestRig.h"
#include "WidgetTest.h"
#include "app/ErrorLog.h"
#include "call/Call.h"

// A call on the application's engine, address book and location lookup, as the
// dial pad makes one (for an in-call window made by hand).
Call* AppCall();

// Generous bounds: the sandbox processes and the engine run under the sanitizers
// on a shared machine. No test asserts on time.
constexpr int kWaitMs = 30000;

// Each test gets a fresh data folder, error log, "contact.db" and service client
// aimed at the sandbox; the sandbox and the SIP network run once for the whole
// executable, started by its main() (see UseServices).
class CallsTest : public ::testing::Test {
public:
    // The executable's shared services; the network may be null only when the
    // rig allows Kamailio to be missing.
    static void UseServices(SandboxService* sandboxService, SipNetwork* sipNetwork);

protected:
    void SetUp() override;
    void TearDown() override;

    // A telephony engine bound to loopback. With `files` it plays and records
    // files; without them it looks for a sound card. With `registered` it
    // registers the demo account at the SIP network and waits for that.
    void UseEngine(bool files, bool registered);
    std::string LogText() const;  // the error log as UTF-8
    // Rows of the history table as "number|nickName|city|duration".
    std::vector<std::string> HistoryRows() const;
    // The password the SIP network accepts for the demo account (Kamailio reads
    // its table on every request). True when the row was changed.
    static bool SetNetworkPassword(const std::string& password);

    static SandboxService* sandbox;
    static SipNetwork* network;  // none when Kamailio is missing (run by hand only)
    QTemporaryDir dir;
    std::unique_ptr<ErrorLog> log;
};
