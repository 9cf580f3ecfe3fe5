/*
 * Tests ErrorLog. Opening a log creates a missing file empty and keeps an existing one untouched.
 * Each Write appends one GBK-encoded record with module, line, local time and reason, separated by
 * two spaces and ending in CRLF, and returns whether it succeeded. The tests also check that no
 * descriptor stays open between records and that a deleted file is not recreated. WriteLog and
 * QUELMI_LOG reach the log only through the instance set by SetInstance, and records from
 * concurrent threads must arrive whole.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "TestFiles.h"
#include "app/ErrorLog.h"
#include "app/Gbk.h"

namespace {

bool FileExists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

// Counts this process's descriptors that point at `path`.
int OpenHandlesTo(const std::string& path) {
    // Each /proc/self/fd entry is a link to what that descriptor has open. It returns -1 when the
    // directory cannot be read.
    int count = 0;
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) return -1;
    while (dirent* e = ::readdir(dir)) {
        std::string link = std::string("/proc/self/fd/") + e->d_name;
        char target[4096];
        // readlink does not add a terminator, so only its n bytes are compared; "." and ".." fail
        // readlink and are skipped.
        ssize_t n = ::readlink(link.c_str(), target, sizeof(target) - 1);
        if (n > 0 && std::string(target, static_cast<size_t>(n)) == path) ++count;
    }
    ::closedir(dir);
    return count;
}

class ErrorLogTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // dir is declared first and so is constructed first, which makes dir.path() valid here.
    std::string path = dir.path().toStdString() + "/Quelmi.log";
};

TEST_F(ErrorLogTest, CreatesMissingFileEmptyAndLeavesExistingContent) {
    { ErrorLog log(path); }
    ASSERT_TRUE(FileExists(path));
    EXPECT_EQ(ReadFile(path), "");

    // Binary mode keeps the CRLF exactly, so any rewrite by the second open would show.
    std::ofstream(path, std::ios::binary) << "earlier\r\n";
    { ErrorLog again(path); }
    EXPECT_EQ(ReadFile(path), "earlier\r\n");
}

TEST_F(ErrorLogTest, RecordIsExactGbkTextEndingInCrLf) {
    ErrorLog log(path);
    ASSERT_TRUE(log.Write("SqliteDB", 123, "数据库没有打开"));
    ASSERT_TRUE(log.Write("QuelmiApp", 7, "PjsuaAppInit failed"));

    const std::string bytes = ReadFile(path);
    // The file is GBK: the UTF-8 form of the labels must not appear.
    EXPECT_EQ(bytes.find("文件名"), std::string::npos);
    // Decoded to UTF-8 so that the Chinese labels in the regex can match.
    const std::string text = Gbk::ToUtf8(bytes);
    std::regex record(
        "文件名：SqliteDB  行数：123  时间：(\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2})  出错原因："
        "数据库没有打开\r\n"
        "文件名：QuelmiApp  行数：7  时间：\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}  出错原因："
        "PjsuaAppInit failed\r\n");
    EXPECT_TRUE(std::regex_match(text, record)) << text;
    // GBK bytes of "数据库没有打开".
    EXPECT_NE(bytes.find("\xCA\xFD\xBE\xDD\xBF\xE2\xC3\xBB\xD3\xD0\xB4\xF2\xBF\xAA"), std::string::npos);
}

TEST_F(ErrorLogTest, TimeIsLocalTwentyFourHourWithLeadingZeros) {
    // Fixing TZ makes mktime read the written time in the same zone the log used. tzset applies
    // the change now.
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    ErrorLog log(path);
    std::time_t before = std::time(nullptr);
    ASSERT_TRUE(log.Write("m", 1, "r"));
    std::time_t after = std::time(nullptr);
    std::string text = Gbk::ToUtf8(ReadFile(path));
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex("时间：(.{19})  ")));
    std::tm tm{};
    ASSERT_NE(strptime(m[1].str().c_str(), "%Y-%m-%d %H:%M:%S", &tm), nullptr);
    // -1 lets mktime decide daylight saving itself.
    tm.tm_isdst = -1;
    std::time_t written = std::mktime(&tm);  // interpreted as Shanghai local time
    // Time has one-second resolution, so the written stamp may equal either bound.
    EXPECT_GE(written, before);
    EXPECT_LE(written, after);
    unsetenv("TZ");
    tzset();
}

TEST_F(ErrorLogTest, DeletedFileMakesWriteFailWithoutRecreatingIt) {
    ErrorLog log(path);
    ASSERT_EQ(::unlink(path.c_str()), 0);
    // The log was opened on a path that no longer exists; Write must report failure rather than
    // make a new file.
    EXPECT_FALSE(log.Write("m", 1, "lost"));
    EXPECT_FALSE(FileExists(path));
}

TEST_F(ErrorLogTest, KeepsNoHandleOpenBetweenRecords) {
    ErrorLog log(path);
    ASSERT_TRUE(log.Write("m", 1, "r"));
    // Checked after a successful Write, when a log that kept its file open would still show one
    // descriptor.
    EXPECT_EQ(OpenHandlesTo(path), 0);
}

TEST_F(ErrorLogTest, WriteLogNeedsTheProcessWideInstance) {
    ErrorLog::SetInstance(nullptr);
    EXPECT_FALSE(WriteLog("m", 1, "nobody listens"));
    ErrorLog log(path);
    ErrorLog::SetInstance(&log);
    EXPECT_TRUE(QUELMI_LOG("m", "through the instance"));
    // Cleared before log goes out of scope, so no later test reaches a destroyed instance.
    ErrorLog::SetInstance(nullptr);
    EXPECT_NE(Gbk::ToUtf8(ReadFile(path)).find("出错原因：through the instance\r\n"), std::string::npos);
}

TEST_F(ErrorLogTest, ConcurrentWritersNeverInterleave) {
    ErrorLog log(path);
    ErrorLog::SetInstance(&log);
    constexpr int kThreads = 8;
    // 8 threads × 200 records gives 1600 lines, each over 3000 bytes long.
    constexpr int kRecords = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            // A long reason makes a torn write likely if records were not serialised.
            std::string reason = "线程" + std::to_string(t) + " " + std::string(3000, 'a' + t);
            for (int i = 0; i < kRecords; ++i) WriteLog("worker" + std::to_string(t), i, reason);
        });
    }
    for (auto& th : threads) th.join();
    ErrorLog::SetInstance(nullptr);

    std::istringstream lines(Gbk::ToUtf8(ReadFile(path)));
    std::regex head("文件名：worker(\\d)  行数：(\\d+)  时间：[-0-9: ]{19}  出错原因：线程(\\d) ");
    int count = 0;
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch m;
        // The head must start at position 0, so any text spliced in front of a record fails.
        ASSERT_TRUE(std::regex_search(line, m, head) && m.position(0) == 0)
            << "torn record at line " << count;
        // The module's thread digit must equal the one inside the reason; a mix means two records
        // merged.
        EXPECT_EQ(m[1], m[3]);
        std::string rest = line.substr(m.length(0));
        char letter = static_cast<char>('a' + std::stoi(m[1]));
        // getline drops the '\n' but leaves the '\r' of CRLF.
        EXPECT_EQ(rest, std::string(3000, letter) + "\r") << "torn record at line " << count;
        ++count;
    }
    // A lost or merged record would change the line count.
    EXPECT_EQ(count, kThreads * kRecords);
}

}  // namespace
