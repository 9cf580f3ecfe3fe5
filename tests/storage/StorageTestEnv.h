#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "app/AppConfig.h"
#include "app/ErrorLog.h"

// A temporary folder for one test: HOME and XDG_CONFIG_HOME point into it, and
// the process-wide error log writes to "<folder>/Quelmi.log". Everything is
// removed and restored when the test ends; environments may nest.
class StorageTestEnv {
public:
    StorageTestEnv();
    ~StorageTestEnv();
    StorageTestEnv(const StorageTestEnv&) = delete;
    StorageTestEnv& operator=(const StorageTestEnv&) = delete;

    const std::string& Dir() const { return dir_; }
    std::string PathOf(const std::string& name) const { return dir_ + "/" + name; }

    // A database path that cannot be created: inside a folder of mode 0500, or,
    // when this process may write there anyway (root), below a regular file.
    std::string UnwritablePath(const std::string& name) const;

    // The log records as (module, reason) pairs, decoded from GBK.
    struct Record {
        std::string module;
        std::string reason;
    };
    std::vector<Record> LogRecords() const;

    // Uses `supportNumber` as the configured customer-service number for the test.
    void SetSupportNumber(const std::string& number);

private:
    std::string dir_;
    std::unique_ptr<ErrorLog> log_;
    ErrorLog* previousLog_ = nullptr;
    AppConfig savedConfig_;
    std::vector<std::pair<std::string, std::unique_ptr<std::string>>> savedEnv_;
};

bool operator==(const StorageTestEnv::Record& a, const StorageTestEnv::Record& b);
void PrintTo(const StorageTestEnv::Record& record, std::ostream* os);

// Small readers for checking database content directly.
std::vector<std::vector<std::string>> QueryRows(sqlite3* db, const std::string& sql);
std::string QueryText(sqlite3* db, const std::string& sql);  // first column of the first row
