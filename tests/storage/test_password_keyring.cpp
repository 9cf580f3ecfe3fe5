// The remembered passwords' key in the desktop's keyring: a private session bus
// and an unlocked GNOME Keyring (a Secret Service), started and stopped here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

#include "StorageTestEnv.h"
#include "TestRig.h"
#include "stores/Keyring.h"
#include "stores/PasswordProtect.h"

namespace {

using Record = StorageTestEnv::Record;

// Starts a private dbus-daemon in a temporary folder, then a gnome-keyring-daemon on that bus,
// unlocked with a fixed password. Ready becomes true only if Keyring::Running answers within 15
// seconds while the keyring process still runs. Any failed step returns early and leaves Ready
// false, which SetUp checks before every test.
class KeyringRig {
public:
    KeyringRig() {
        if (!dir_.isValid()) return;
        bus_.setProcessChannelMode(QProcess::SeparateChannels);
        bus_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1",
                                   "--address=unix:path=" + dir_.path() + "/bus"});
        // With --print-address=1 the daemon writes its address to stdout. The first line read is
        // that address, and it is put into this process's environment so that the code under test
        // talks to this bus.
        if (!bus_.waitForStarted(10000) || !bus_.waitForReadyRead(10000)) return;
        const QByteArray address = bus_.readLine().trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromLocal8Bit(address));
        // HOME, XDG_DATA_HOME and XDG_RUNTIME_DIR point into the temporary folder, so the daemon
        // keeps its keyrings there rather than in the user's own.
        env.insert("HOME", dir_.path());
        env.insert("XDG_DATA_HOME", dir_.path() + "/data");
        env.insert("XDG_RUNTIME_DIR", dir_.path());
        keyring_.setProcessEnvironment(env);
        keyring_.start("gnome-keyring-daemon", {"--foreground", "--unlock", "--components=secrets"});
        if (!keyring_.waitForStarted(10000)) return;
        // With --unlock the daemon reads the unlock password from stdin. Closing the write channel
        // ends that input so the daemon can go on.
        keyring_.write("keyring-password");
        keyring_.closeWriteChannel();
        QDeadlineTimer deadline(15000);
        std::string why;
        // Polls until the keyring answers on the bus, the deadline passes or the daemon exits.
        // waitForFinished(100) serves as a 100 ms pause that also notices an early exit.
        while (!deadline.hasExpired() && keyring_.state() == QProcess::Running) {
            if (Keyring::Running(2000, &why)) {
                ready_ = true;
                return;
            }
            keyring_.waitForFinished(100);
        }
    }
    ~KeyringRig() {
        // The keyring stops before the bus it runs on. Each process gets 5 seconds to end on
        // terminate before it is killed.
        for (QProcess* p : {&keyring_, &bus_}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(5000)) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
        // Removes the bus address, so later code in this process does not reach the stopped bus.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    bool Ready() const { return ready_; }

private:
    QTemporaryDir dir_;
    QProcess bus_;
    QProcess keyring_;
    bool ready_ = false;
};

KeyringRig* g_rig = nullptr;

class PasswordKeyringTest : public ::testing::Test {
protected:
    // All tests of the suite share one rig, because starting the daemons takes seconds. It lives
    // from before the first test until after the last.
    static void SetUpTestSuite() { g_rig = new KeyringRig; }
    static void TearDownTestSuite() {
        delete g_rig;
        g_rig = nullptr;
    }
    void SetUp() override {
        QUELMI_REQUIRE_COMPONENT(g_rig->Ready(), "a Secret Service (gnome-keyring-daemon on dbus-daemon)");
        // Every test starts with no stored key and the automatic key store, so a key left by an
        // earlier test cannot pass for this test's key.
        ClearKeyring();
        PasswordProtect::SetKeyStore(PasswordProtect::KeyStore::Automatic);
    }
    void TearDown() override { PasswordProtect::SetKeyStore(PasswordProtect::KeyStore::Automatic); }

    // What the keyring holds for the program, through the desktop's own tool.
    static std::string KeyringKey() {
        QProcess p;
        // secret-tool prints the matching secret to stdout. An empty result means no item matches.
        p.start("secret-tool", {"lookup", "purpose", "remembered-password-key"});
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished(5000);
        }
        return p.readAllStandardOutput().toStdString();
    }
    static void ClearKeyring() {
        QProcess p;
        p.start("secret-tool", {"clear", "purpose", "remembered-password-key"});
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished(5000);
        }
    }
    // Gives the hex form of raw bytes. The 32-byte file key is expected in the keyring as its 64
    // hex characters.
    static std::string Hex(const std::string& bytes) {
        return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toHex().toStdString();
    }

    StorageTestEnv env;
};

// With a keyring the key lives there, never in a file beside the database, and
// a later run (which asks the keyring again) reads the same key.
TEST_F(PasswordKeyringTest, KeyLivesInTheKeyringAndNoKeyFileIsWritten) {
    const std::string stored = PasswordProtect::Protect("abc123");
    ASSERT_TRUE(PasswordProtect::IsProtected(stored));
    EXPECT_NE(::access(PasswordProtect::KeyPath().c_str(), F_OK), 0);
    // The item's 64 characters are the hex form of a 32-byte key, the same size the file-only test
    // reads from the key file.
    EXPECT_EQ(KeyringKey().size(), 64u);
    EXPECT_EQ(PasswordProtect::Unprotect(stored), "abc123");
    PasswordProtect::SetKeyStore(PasswordProtect::KeyStore::Automatic);  // as a new run
    EXPECT_EQ(PasswordProtect::Unprotect(stored), "abc123");
    EXPECT_NE(::access(PasswordProtect::KeyPath().c_str(), F_OK), 0);
    EXPECT_TRUE(env.LogRecords().empty());
}

// Passwords remembered before the keyring was used keep working: the key file
// moves into the keyring and is removed (logged).
TEST_F(PasswordKeyringTest, KeyFileMovesIntoTheKeyringAndItsPasswordsKeepWorking) {
    // With FileOnly set, Protect writes the key file as a run without a keyring would. That gives
    // the later Automatic run an old key to move.
    PasswordProtect::SetKeyStore(PasswordProtect::KeyStore::FileOnly);
    const std::string stored = PasswordProtect::Protect("abc123");
    const std::string path = PasswordProtect::KeyPath();
    const std::string fileKey = ReadFile(path);
    ASSERT_EQ(fileKey.size(), 32u);

    PasswordProtect::SetKeyStore(PasswordProtect::KeyStore::Automatic);
    EXPECT_EQ(PasswordProtect::Unprotect(stored), "abc123");
    // After Unprotect in Automatic mode, the file is gone and the keyring holds the same key in
    // hex. The single log record names the removed path.
    EXPECT_NE(::access(path.c_str(), F_OK), 0);
    EXPECT_EQ(KeyringKey(), Hex(fileKey));
    EXPECT_EQ(env.LogRecords(),
              (std::vector<Record>{
                  {"PasswordProtect", "password key moved into the keyring: " + path + " removed"}}));
    PasswordProtect::SetKeyStore(PasswordProtect::KeyStore::Automatic);  // as a new run
    EXPECT_EQ(PasswordProtect::Unprotect(stored), "abc123");
    // A value protected after the move also round-trips, so new passwords use the moved key.
    EXPECT_EQ(PasswordProtect::Unprotect(PasswordProtect::Protect("xyz789")), "xyz789");
}

}  // namespace
