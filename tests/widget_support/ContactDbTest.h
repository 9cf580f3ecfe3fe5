#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>
#include <string>

#include "app/ErrorLog.h"

// What the address-book and history page tests start from: a temporary folder
// of their own, the process-wide error log in it ("Quelmi.log") and a new
// "contact.db" there (with its seeded customer-service contact) open as the
// application's address book. A test that adds to SetUp calls this one first;
// one that adds to TearDown drops its windows and then calls this one.
class ContactDbTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string Path(const char* name) const;
    // The error log's text, decoded from GBK.
    std::string LogText() const;

    QTemporaryDir dir;
    std::unique_ptr<ErrorLog> log;
};
