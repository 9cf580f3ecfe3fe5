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

#include "ErrorLog.h"
#include "SandboxService.h"
#include "SipNetwork.h"
#include "WidgetTest.h"

// Generous bounds: the sandbox processes and the engine run under the sanitizers
// on a shared machine. No test asserts on time.
constexpr int kWaitMs = 30000;

// Each test gets a fresh data folder, error log, "contact.db" and service client
// aimed at the sandbox; the sandbox and the SIP network (when Kamailio is
// installed) run once for the whole suite.
class CallsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // A telephony engine bound to loopback. With `files` it plays and records
    // files; without them it looks for a sound card. With `registered` it
    // registers the demo account at the SIP network and waits for that.
    void UseEngine(bool files, bool registered);
    std::string LogText() const;  // the error log as UTF-8
    // Rows of the history table as "number|nickName|city|duration".
    std::vector<std::string> HistoryRows() const;

    static SandboxService* sandbox;
    static SipNetwork* network;  // none when Kamailio is not installed
    QTemporaryDir dir;
    std::unique_ptr<ErrorLog> log;
};
