/*
 * Gives each storage test a throwaway folder and puts the process back as it found it afterwards.
 * The constructor saves AppConfig, HOME, XDG_CONFIG_HOME and the installed ErrorLog, then points
 * all of them into a fresh mkdtemp folder; the destructor restores them and deletes the folder.
 * LogRecords parses the installed log back into (module, reason) pairs, which gtest compares and
 * prints through the operator== and PrintTo defined here. QueryRows and QueryText read a database
 * directly and return every column as text; bad SQL marks the test failed instead of throwing.
 */
#include "StorageTestEnv.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/Gbk.h"

namespace {

// Both variables are saved before they are overwritten, so the destructor can restore or unset
// each one exactly as it was found.
const char* const kEnvNames[] = {"HOME", "XDG_CONFIG_HOME"};

}  // namespace

// AppConfig is copied before anything else runs, so changes such as SetSupportNumber are undone
// when the environment is destroyed.
StorageTestEnv::StorageTestEnv() : savedConfig_(AppConfig::Get()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "quelmi-storage-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is held in a mutable
    // string. If mkdtemp fails, only a non-fatal test failure is recorded.
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    dir_ = pattern;
    for (const char* name : kEnvNames) {
        const char* value = std::getenv(name);
        // A null pointer records that the variable was unset, as distinct from set to an empty
        // string. The destructor uses this to choose between unsetenv and setenv.
        savedEnv_.emplace_back(name, value != nullptr ? std::make_unique<std::string>(value) : nullptr);
    }
    ::mkdir(PathOf("home").c_str(), 0700);
    ::setenv("HOME", PathOf("home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", PathOf("config").c_str(), 1);
    // The previous instance is kept as a raw pointer, so nested environments chain: each one
    // reinstalls whatever log was active when it was built.
    previousLog_ = ErrorLog::Instance();
    log_ = std::make_unique<ErrorLog>(PathOf("Quelmi.log"));
    ErrorLog::SetInstance(log_.get());
}

StorageTestEnv::~StorageTestEnv() {
    ErrorLog::SetInstance(previousLog_);
    AppConfig::Set(savedConfig_);
    for (const auto& [name, value] : savedEnv_) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
    // Folders are made writable again first, because remove_all cannot delete entries inside the
    // mode-0500 folder that UnwritablePath leaves behind. The error_code overloads keep a failure
    // here from throwing out of a destructor.
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_, ec)) {
        if (entry.is_directory()) ::chmod(entry.path().c_str(), 0700);
    }
    std::filesystem::remove_all(dir_, ec);
}

std::string StorageTestEnv::UnwritablePath(const std::string& name) const {
    const std::string folder = PathOf("readonly");
    ::mkdir(folder.c_str(), 0700);
    ::chmod(folder.c_str(), 0500);
    const std::string probe = folder + "/probe";
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    // Creating the probe failed, so mode 0500 does stop this process, and any path inside the
    // folder cannot be created.
    if (fd < 0) return folder + "/" + name;
    // Mode bits do not stop this process (root): no folder can be made below a file.
    ::close(fd);
    ::unlink(probe.c_str());
    // A path below a regular file fails for every user, since a file cannot hold entries.
    WriteFile(PathOf("file.txt"), "x");
    return PathOf("file.txt") + "/" + name;
}

std::vector<StorageTestEnv::Record> StorageTestEnv::LogRecords() const {
    // The whole file is read and converted from GBK, then split on CRLF. For a line made of the
    // module label, "SqliteDB", the line label, "12", the reason label and "no such table: x", the
    // result is {SqliteDB, no such table: x}; the line number is dropped.
    const std::string text = Gbk::ToUtf8(ReadFile(log_->Path()));
    std::vector<Record> records;
    const std::string moduleLabel = "文件名：", lineLabel = "  行数：", reasonLabel = "  出错原因：";
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        // Skips the two CRLF bytes. When no CRLF is left, start moves past the end and the loop
        // stops.
        start = end + 2;
        const size_t moduleEnd = line.find(lineLabel);
        const size_t reasonAt = line.find(reasonLabel);
        // A line must begin with the module label and also hold the line and reason labels. Any
        // other line fails the test without throwing and is left out of the result.
        if (line.rfind(moduleLabel, 0) != 0 || moduleEnd == std::string::npos ||
            reasonAt == std::string::npos) {
            ADD_FAILURE() << "malformed log record: " << line;
            continue;
        }
        records.push_back({line.substr(moduleLabel.size(), moduleEnd - moduleLabel.size()),
                           line.substr(reasonAt + reasonLabel.size())});
    }
    return records;
}

void StorageTestEnv::SetSupportNumber(const std::string& number) {
    AppConfig config = AppConfig::Get();
    config.supportNumber = number;
    AppConfig::Set(config);
}

bool operator==(const StorageTestEnv::Record& a, const StorageTestEnv::Record& b) {
    return a.module == b.module && a.reason == b.reason;
}

void PrintTo(const StorageTestEnv::Record& record, std::ostream* os) {
    *os << "{" << record.module << ", " << record.reason << "}";
}

std::vector<std::vector<std::string>> QueryRows(sqlite3* db, const std::string& sql) {
    std::vector<std::vector<std::string>> rows;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
        return rows;
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        std::vector<std::string> row;
        // A NULL column becomes "<null>", so it stays distinguishable from empty text in
        // comparisons.
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            const unsigned char* text = sqlite3_column_text(stmt, i);
            row.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "<null>");
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
    return rows;
}

std::string QueryText(sqlite3* db, const std::string& sql) {
    const auto rows = QueryRows(db, sql);
    // An empty result, or a first row with no columns, gives "<no row>" instead of indexing out of
    // range.
    return rows.empty() || rows[0].empty() ? std::string("<no row>") : rows[0][0];
}
