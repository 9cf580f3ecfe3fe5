#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "OtherUser.h"
#include "TestRig.h"

namespace {

bool Exists(const QString& path) {
    return ::access(path.toLocal8Bit().constData(), F_OK) == 0;
}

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
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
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
    // The engine starts once the login window has been drawn, and writes its log.
    QDeadlineTimer engine(30000);
    while (!Exists(dataDir + "/pjsua.log") && !engine.hasExpired()) p.waitForFinished(100);
    EXPECT_TRUE(Exists(dataDir + "/pjsua.log"));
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

// The socket the front window listens on, and the lock file naming its holder.
QString SocketPath(const QTemporaryDir& home) {
    return home.path() + "/Quelmi";
}

qint64 LockHolder(const QTemporaryDir& home) {
    QFile file(home.path() + "/QuelmiAppMute");
    if (!file.open(QIODevice::ReadOnly)) return -1;
    bool ok = false;
    const qint64 pid = file.readAll().trimmed().toLongLong(&ok);
    return ok ? pid : -1;
}

// A start that finds the running copy's window raises it and ends without a window of
// its own, whether the window listens already or only once its copy has started up.
TEST_F(StartupTest, SecondStartRaisesTheFrontWindowAndEndsWithoutOne) {
    const struct {
        const char* name;
        QStringList firstArgs;
    } cases[] = {
        {"window listening", {}},
        {"window still to come", {"--window-after-ms", "2500"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess first;
        Start(first, PROBE_EXE, c.firstArgs);
        ASSERT_TRUE(WaitForLine(first, "started")) << first.readAllStandardError().toStdString();
        EXPECT_EQ(LockHolder(home), first.processId());

        QProcess second;
        Start(second, PROBE_EXE);
        ASSERT_TRUE(second.waitForFinished(30000));
        EXPECT_EQ(second.exitCode(), 0);
        // The second copy never reached its own window.
        EXPECT_FALSE(second.readAllStandardOutput().contains("started"));
        EXPECT_TRUE(WaitForLine(first, "raised"));

        Stop(first);
        EXPECT_EQ(first.exitCode(), 0);
    }
}

// A copy that listens but is too busy to answer: the second start waits a bounded
// time and ends; it neither starts a second client nor touches the busy copy's
// socket, and the busy copy acts on the request once it is free.
TEST_F(StartupTest, SecondStartToABusyCopyEndsWithoutASecondClientAndLeavesItsSocket) {
    QProcess first;
    Start(first, PROBE_EXE, {"--busy-ms", "6000"});
    ASSERT_TRUE(WaitForLine(first, "busy")) << first.readAllStandardError().toStdString();
    ASSERT_TRUE(Exists(SocketPath(home)));

    QProcess second;
    Start(second, PROBE_EXE, {"--answer-ms", "1000"});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_FALSE(second.readAllStandardOutput().contains("started"));
    EXPECT_TRUE(second.readAllStandardError().contains("did not answer"));
    EXPECT_TRUE(Exists(SocketPath(home)));
    EXPECT_EQ(LockHolder(home), first.processId());

    // Free again, the first copy raises its window for the request it got late,
    // and still answers on its own socket.
    ASSERT_TRUE(WaitForLine(first, "free"));
    EXPECT_TRUE(WaitForLine(first, "raised"));
    QProcess third;
    Start(third, PROBE_EXE);
    ASSERT_TRUE(third.waitForFinished(30000));
    EXPECT_FALSE(third.readAllStandardOutput().contains("started"));
    EXPECT_TRUE(WaitForLine(first, "raised"));
    Stop(first);
}

// The restart after a logout: the old copy still holds the lock, without a window,
// for a moment. The fresh copy waits for it to end, then takes the lock; a third
// start then raises the fresh copy's window.
TEST_F(StartupTest, RestartWaitsForTheOldCopyToEndThenTakesTheLock) {
    QProcess old;
    Start(old, PROBE_EXE, {"--no-window"});
    ASSERT_TRUE(WaitForLine(old, "started"));

    QProcess fresh;
    Start(fresh, PROBE_EXE);
    // While the old copy lives, the fresh one waits without starting.
    EXPECT_FALSE(WaitForLine(fresh, "started", 2000));
    EXPECT_EQ(fresh.state(), QProcess::Running);
    EXPECT_EQ(LockHolder(home), old.processId());

    Stop(old);
    ASSERT_TRUE(WaitForLine(fresh, "listening")) << fresh.readAllStandardError().toStdString();
    EXPECT_EQ(LockHolder(home), fresh.processId());

    QProcess third;
    Start(third, PROBE_EXE);
    ASSERT_TRUE(third.waitForFinished(30000));
    EXPECT_FALSE(third.readAllStandardOutput().contains("started"));
    EXPECT_TRUE(WaitForLine(fresh, "raised"));
    Stop(fresh);
}

// A copy that keeps the lock and never shows a window is not joined by a second
// client either: the wait is bounded and the later start ends.
TEST_F(StartupTest, LockHeldWithoutAWindowForTooLongEndsTheLaterStart) {
    QProcess first;
    Start(first, PROBE_EXE, {"--no-window"});
    ASSERT_TRUE(WaitForLine(first, "started"));

    QProcess second;
    Start(second, PROBE_EXE, {"--lock-wait-ms", "1500"});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_FALSE(second.readAllStandardOutput().contains("started"));
    EXPECT_TRUE(second.readAllStandardError().contains("kept the lock"));
    Stop(first);
}

// A copy that died leaves its socket file; the next start, holding the lock, finds
// nobody answering on it and replaces it.
TEST_F(StartupTest, AfterTheFirstCopyEndsOrDiesTheNextStartIsFirstAgain) {
    for (const bool crash : {false, true}) {
        SCOPED_TRACE(crash ? "killed" : "ended");
        QProcess first;
        Start(first, PROBE_EXE);
        ASSERT_TRUE(WaitForLine(first, "listening"));
        if (crash) {
            first.kill();
            ASSERT_TRUE(first.waitForFinished(10000));
            EXPECT_TRUE(Exists(SocketPath(home)));
        } else {
            Stop(first);
        }

        QProcess next;
        Start(next, PROBE_EXE);
        EXPECT_TRUE(WaitForLine(next, "listening"));
        QProcess third;
        Start(third, PROBE_EXE);
        ASSERT_TRUE(third.waitForFinished(30000));
        EXPECT_FALSE(third.readAllStandardOutput().contains("started"));
        EXPECT_TRUE(WaitForLine(next, "raised"));
        Stop(next);
    }
}

mode_t ModeOf(const QString& path) {
    struct stat st {};
    return ::lstat(path.toLocal8Bit().constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Another user of the machine reads nothing of the program's: what it creates is
// the user's alone, and a data folder (or file in it) left open by an older
// version is narrowed, each one logged.
TEST_F(StartupTest, DataFolderAndEverythingInItAreTheUsersAlone) {
    const QString account = dataDir + "/10001";
    ASSERT_TRUE(QDir().mkpath(account));
    for (const QString& file : {dataDir + "/pjsua.log", account + "/contact.db"}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ::chmod((dataDir + "/pjsua.log").toLocal8Bit().constData(), 0644);
    ::chmod((account + "/contact.db").toLocal8Bit().constData(), 0666);
    ::chmod(account.toLocal8Bit().constData(), 0755);
    ::chmod(dataDir.toLocal8Bit().constData(), 0755);

    const mode_t saved = ::umask(022);  // the usual desktop mask, inherited by the program
    QProcess p;
    Start(p, QUELMI_EXE);
    ::umask(saved);
    ASSERT_TRUE(WaitForStartUp(dataDir, p)) << p.readAllStandardError().toStdString();
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(20000));

    const struct {
        QString path;
        mode_t mode;
    } expected[] = {
        {dataDir, 0700},
        {dataDir + "/Quelmi.log", 0600},
        {dataDir + "/areaCode.db", 0600},
        {dataDir + "/loginInfo.db", 0600},
        {dataDir + "/pjsua.log", 0600},
        {account, 0700},
        {account + "/contact.db", 0600},
    };
    for (const auto& e : expected) EXPECT_EQ(ModeOf(e.path), e.mode) << e.path.toStdString();
    const QByteArray log = ReadAll(dataDir + "/Quelmi.log");
    for (const QString& narrowed : {dataDir, dataDir + "/pjsua.log", account, account + "/contact.db"})
        EXPECT_TRUE(log.contains(("narrowed to its owner: " + narrowed + " (was").toLocal8Bit()))
            << narrowed.toStdString() << "\n"
            << log.toStdString();
}

// Without XDG_RUNTIME_DIR another user of the machine may have made, in the
// temporary folder, the lock (held), the socket (answering) and the private
// folder's name before the program first starts: none of them stops it or is used.
TEST_F(StartupTest, WhatAnotherUserMadeInTheTemporaryFolderNeitherStopsNorReachesTheStart) {
    OtherUser other;
    QUELMI_REQUIRE_COMPONENT(other.Ok(), "a second local user (" + other.Error() + ")");
    const QString tmp = home.path() + "/tmp";
    ASSERT_TRUE(QDir().mkpath(tmp));
    ASSERT_EQ(::chmod(home.path().toLocal8Bit().constData(), 0755), 0);
    ASSERT_EQ(::chmod(tmp.toLocal8Bit().constData(), 01777), 0);
    const QString uid = QString::number(::geteuid());
    static const char kSquatter[] = R"(
import fcntl, os, select, socket, sys
tmp, uid = sys.argv[1], sys.argv[2]
lock = open(os.path.join(tmp, "QuelmiAppMute-" + uid), "w")
fcntl.flock(lock, fcntl.LOCK_EX)
os.chmod(lock.name, 0o666)
os.mkdir(os.path.join(tmp, "quelmi-" + uid))
os.chmod(os.path.join(tmp, "quelmi-" + uid), 0o777)
server = socket.socket(socket.AF_UNIX)
server.bind(os.path.join(tmp, "Quelmi-" + uid))
os.chmod(os.path.join(tmp, "Quelmi-" + uid), 0o777)
server.listen(8)
print("ready", flush=True)
while True:
    ready, _, _ = select.select([server, sys.stdin], [], [], 60)
    if not ready or sys.stdin in ready:
        break
    peer, _ = server.accept()
    print("asked", flush=True)
    peer.sendall(b"ok\n")
    peer.close()
)";
    QProcess* squatter = other.Start({"/usr/bin/python3", "-c", kSquatter, tmp, uid});
    ASSERT_TRUE(WaitForLine(*squatter, "ready")) << squatter->readAllStandardError().toStdString();

    QProcessEnvironment env = Env();
    env.remove("XDG_RUNTIME_DIR");
    env.insert("TMPDIR", tmp);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(PROBE_EXE, {"--lock-wait-ms", "3000"});
    ASSERT_TRUE(p.waitForStarted(10000));
    EXPECT_TRUE(WaitForLine(p, "listening")) << p.readAllStandardError().toStdString();
    // The user's own folder (the name in the temporary folder was taken) holds the
    // lock and the socket, and nobody else may enter it.
    const QString run = home.path() + "/.cache/Quelmi/run";
    EXPECT_EQ(ModeOf(run), 0700u);
    EXPECT_EQ(ModeOf(run + "/QuelmiAppMute"), 0600u);
    EXPECT_TRUE(Exists(run + "/Quelmi"));
    Stop(p);
    EXPECT_FALSE(squatter->readAllStandardOutput().contains("asked"));
    squatter->closeWriteChannel();
    squatter->waitForFinished(10000);
}

// A lock that cannot be opened (here a folder stands where the file belongs) is
// logged, and the program starts at once instead of waiting for nobody.
TEST_F(StartupTest, LockThatCannotBeOpenedIsLoggedAndTheProgramStarts) {
    ASSERT_TRUE(QDir().mkpath(home.path() + "/QuelmiAppMute"));
    QProcess p;
    Start(p, PROBE_EXE, {"--lock-wait-ms", "20000"});
    EXPECT_TRUE(WaitForLine(p, "started", 15000)) << p.readAllStandardError().toStdString();
    Stop(p);
    EXPECT_TRUE(
        ReadAll(dataDir + "/Quelmi.log")
            .contains("QuelmiAppMute: cannot open " + (home.path() + "/QuelmiAppMute").toLocal8Bit()));
}

}  // namespace
