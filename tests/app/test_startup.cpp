#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>

namespace {

bool Exists(const QString& path) { return ::access(path.toLocal8Bit().constData(), F_OK) == 0; }

class StartupTest : public ::testing::Test {
protected:
    QTemporaryDir home;
    QString dataDir = home.path() + "/Documents/Quelmi";

    QProcessEnvironment Env() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.path() + "/.config");
        env.insert("XDG_RUNTIME_DIR", home.path());
        env.remove("XDG_DOCUMENTS_DIR");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        return env;
    }

    void Start(QProcess& p, const QString& exe, const QStringList& args = {}) {
        p.setProcessEnvironment(Env());
        p.setProcessChannelMode(QProcess::SeparateChannels);
        p.start(exe, args);
        ASSERT_TRUE(p.waitForStarted(10000));
    }

    // Reads lines from the process until one equals `line` or the time runs out.
    static bool WaitForLine(QProcess& p, const QByteArray& line, int ms = 20000) {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            while (p.canReadLine()) {
                if (p.readLine().trimmed() == line) return true;
            }
            if (p.state() == QProcess::NotRunning) return false;
            p.waitForReadyRead(static_cast<int>(qMin<qint64>(deadline.remainingTime(), 500)));
        }
        return false;
    }

    static void Stop(QProcess& p) {
        p.closeWriteChannel();
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished(5000);
        }
    }
};

int CountRows(const QString& path, const char* table) {
    sqlite3* db = nullptr;
    int count = -1;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        std::string sql = std::string("select count(*) from ") + table;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            count = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return count;
}

// Waits, bounded, until the start-up files exist and the login window is up.
bool WaitForStartUp(const QString& dataDir, QProcess& p) {
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired() && p.state() == QProcess::Running) {
        if (Exists(dataDir + "/Quelmi.log") && CountRows(dataDir + "/areaCode.db", "areaCode") == 323 &&
            CountRows(dataDir + "/loginInfo.db", "login") == 0)
            return true;
        p.waitForFinished(100);
    }
    return false;
}

TEST_F(StartupTest, FirstStartCreatesTheDataFolderAndItsFilesAndSecondStartAddsNothing) {
    QProcess p;
    Start(p, QUELMI_EXE);
    ASSERT_TRUE(WaitForStartUp(dataDir, p)) << p.readAllStandardError().toStdString();
    // The program now waits in its login window, which listens for a second start
    // once it is shown; that copy raises it and ends.
    QDeadlineTimer shown(30000);
    while (!Exists(home.path() + "/Quelmi") && !shown.hasExpired()) p.waitForFinished(100);
    ASSERT_TRUE(Exists(home.path() + "/Quelmi"));
    QProcess second;
    Start(second, QUELMI_EXE);
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(p.state(), QProcess::Running);
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(20000));

    // The next start finds everything in place and inserts nothing.
    QProcess again;
    Start(again, QUELMI_EXE);
    EXPECT_TRUE(WaitForStartUp(dataDir, again));
    EXPECT_EQ(CountRows(dataDir + "/areaCode.db", "areaCode"), 323);
    again.terminate();
    ASSERT_TRUE(again.waitForFinished(20000));
}

TEST_F(StartupTest, SecondStartRaisesTheFrontWindowAndEndsWithoutOne) {
    QProcess first;
    Start(first, PROBE_EXE);
    ASSERT_TRUE(WaitForLine(first, "started")) << first.readAllStandardError().toStdString();

    QProcess second;
    Start(second, PROBE_EXE);
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    // The second copy never reached its own window.
    EXPECT_FALSE(second.readAllStandardOutput().contains("started"));
    EXPECT_TRUE(WaitForLine(first, "raised"));

    Stop(first);
    EXPECT_EQ(first.exitCode(), 0);
}

TEST_F(StartupTest, WithoutAListeningWindowTheSecondStartIsANormalStart) {
    QProcess first;
    Start(first, PROBE_EXE, {"--no-window"});
    ASSERT_TRUE(WaitForLine(first, "started"));

    QProcess second;
    Start(second, PROBE_EXE);
    EXPECT_TRUE(WaitForLine(second, "started"));
    Stop(second);
    Stop(first);
}

TEST_F(StartupTest, AfterTheFirstCopyEndsTheNextStartIsFirstAgain) {
    QProcess first;
    Start(first, PROBE_EXE);
    ASSERT_TRUE(WaitForLine(first, "started"));
    Stop(first);

    QProcess next;
    Start(next, PROBE_EXE);
    EXPECT_TRUE(WaitForLine(next, "started"));
    QProcess third;
    Start(third, PROBE_EXE);
    ASSERT_TRUE(third.waitForFinished(20000));
    EXPECT_TRUE(WaitForLine(next, "raised"));
    Stop(next);
}

}  // namespace
