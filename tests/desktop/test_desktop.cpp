#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QWindow>
#include <fstream>
#include <memory>
#include <sstream>

#include "DesktopTest.h"
#include "LoggedIn.h"
#include "SandboxService.h"
#include "TestFiles.h"
#include "WidgetTest.h"
#include "app/AppConfig.h"
#include "app/QuelmiApp.h"
#include "calls/DialDlg.h"
#include "calls/DialingDlg.h"
#include "controls/ButtonEdit.h"
#include "controls/GdipButton.h"
#include "main/QuelmiDlg.h"
#include "service/ServerRequest.h"
#include "sqlite/SqliteDB.h"
#include "stores/LoginStore.h"

namespace {

constexpr int kWaitMs = 60000;  // sanitizer builds on a shared machine; never a timing assertion

// A loopback UDP port nobody listens on: the program's SIP registration goes nowhere.
int FreeUdpPort() {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(addr);
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) == 0)
        port = ntohs(addr.sin_port);
    if (fd >= 0) ::close(fd);
    return port;
}

bool Poll(const std::function<bool()>& done, int ms = kWaitMs) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(100);
    }
    return true;
}

bool Alive(qint64 pid) {
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    return close > 0 && close + 2 < text.size() && text[close + 2] != 'Z';
}

bool IsMainWindow(const XDesktop::Window& w) {
    return w.width == 870 && w.height == 700;
}

// The real program, started as a user starts it, in its own home and runtime
// folders, logging in by itself (a remembered login with automatic login) to the
// sandbox service. Copies it starts itself (the restart after logout) are ended
// by their process id when the run is over.
class ProgramRun {
public:
    explicit ProgramRun(const SandboxService& sandbox) {
        runtime_ = home_.path() + "/run";
        QDir().mkpath(runtime_);
        QFile::setPermissions(runtime_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString dataDir = home_.path() + "/Documents/Quelmi";
        QDir().mkpath(dataDir);
        config_ = home_.path() + "/quelmi.conf";
        std::ofstream(config_.toStdString(), std::ios::binary)
            << ReadFile(sandbox.ClientConfigPath()) << "[sip]\r\nserver=127.0.0.1:" << FreeUdpPort()
            << "\r\n";
        // The login key lives under XDG_CONFIG_HOME, which this process shares with the program.
        SqliteDB db;
        ready_ = db.OpenLoginDb((dataDir + "/loginInfo.db").toStdString()) &&
                 LoginStore(db).Save(sandbox.DemoAccountId(), sandbox.DemoPassword(), true, true);
        db.Close();
    }

    ~ProgramRun() {
        for (qint64 pid : others_) {
            if (!Alive(pid)) continue;
            ::kill(static_cast<pid_t>(pid), SIGTERM);
            if (!Poll([pid] { return !Alive(pid); }, 10000)) ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
    }

    bool Ready() const { return ready_; }

    void Start(QProcess& p) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home_.path());
        env.insert("XDG_RUNTIME_DIR", runtime_);
        env.remove("XDG_DOCUMENTS_DIR");
        env.insert("QUELMI_CONFIG", config_);
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", DesktopTest::desktop->Display());
        p.setProcessEnvironment(env);
        // Into a file, not a pipe: the copy the program starts at logout inherits
        // the streams and outlives this process's end of a pipe.
        p.setStandardOutputFile(home_.path() + "/output.txt", QIODevice::Append);
        p.setStandardErrorFile(home_.path() + "/output.txt", QIODevice::Append);
        p.start(QUELMI_EXE, {});
    }

    // The process id the lock file names (-1 when unreadable).
    qint64 LockHolder() const {
        QFile file(runtime_ + "/QuelmiAppMute");
        if (!file.open(QIODevice::ReadOnly)) return -1;
        bool ok = false;
        const qint64 pid = file.readAll().trimmed().toLongLong(&ok);
        return ok ? pid : -1;
    }

    // The program's error log, for failure messages.
    std::string Log() const {
        return ReadFile((home_.path() + "/Documents/Quelmi/Quelmi.log").toStdString()) + "\noutput:\n" +
               ReadFile((home_.path() + "/output.txt").toStdString());
    }

    // A copy this run did not start itself; ended at the end of the run.
    void Adopt(qint64 pid) { others_.push_back(pid); }

private:
    QTemporaryDir home_;
    QString runtime_;
    QString config_;
    bool ready_ = false;
    std::vector<qint64> others_;
};

// The process's viewable top-level window that `pick` accepts, waiting for it.
XDesktop::Window WaitForWindow(qint64 pid, const std::function<bool(const XDesktop::Window&)>& pick) {
    XDesktop::Window found;
    Poll([&] {
        for (const XDesktop::Window& w : DesktopTest::desktop->TopLevels(pid)) {
            if (w.viewable && pick(w)) {
                found = w;
                return true;
            }
        }
        return false;
    });
    return found;
}

bool Viewable(unsigned long id) {
    return DesktopTest::desktop->Info(id).viewable;
}

// Right-clicks the tray icon and picks the menu entry `upPresses` from the bottom.
void TrayMenu(const XDesktop::Window& icon, int upPresses) {
    XDesktop* d = DesktopTest::desktop;
    ASSERT_TRUE(d->Click(icon.x + icon.width / 2, icon.y + icon.height / 2, 3));
    QThread::msleep(700);  // the menu opens and takes the keyboard
    QStringList keys;
    for (int i = 0; i < upPresses; ++i) keys << "Up";
    keys << "Return";
    ASSERT_TRUE(d->Keys(keys));
}

// "关闭" hides the main window into the tray and the program keeps running; a click
// on the tray icon and a second start each bring it back; "退出" ends the program
// and leaves no tray icon.
TEST_F(DesktopTest, CloseHidesToTheTrayTrayClickAndSecondStartShowItQuitRemovesTheIcon) {
    ProgramRun run(*sandbox);
    ASSERT_TRUE(run.Ready());
    QProcess program;
    run.Start(program);
    ASSERT_TRUE(program.waitForStarted(kWaitMs));
    const qint64 pid = program.processId();

    const XDesktop::Window main = WaitForWindow(pid, IsMainWindow);
    ASSERT_NE(main.id, 0u) << run.Log();
    std::vector<XDesktop::Window> icons;
    ASSERT_TRUE(Poll([&] { return (icons = desktop->TrayIcons(pid)).size() == 1; }));
    const QByteArray shot = qgetenv("QUELMI_DESKTOP_SCREENSHOT");
    if (!shot.isEmpty()) desktop->Screenshot(QString::fromLocal8Bit(shot));

    // The close button: 24 x 24 at 26 from the right edge and 3 from the top.
    auto pressClose = [&] {
        const XDesktop::Window now = desktop->Info(main.id);
        ASSERT_TRUE(desktop->Click(now.x + now.width - 26 + 12, now.y + 3 + 12));
    };

    // 关闭: hidden, still running, still in the tray.
    pressClose();
    ASSERT_TRUE(Poll([&] { return !Viewable(main.id); }));
    EXPECT_FALSE(program.waitForFinished(2000));
    EXPECT_EQ(program.state(), QProcess::Running);
    EXPECT_EQ(desktop->TrayIcons(pid).size(), 1u);

    // A click on the tray icon shows it again.
    ASSERT_TRUE(desktop->Click(icons[0].x + icons[0].width / 2, icons[0].y + icons[0].height / 2));
    EXPECT_TRUE(Poll([&] { return Viewable(main.id); }));

    // Hidden again, a second start shows it and ends without a window of its own.
    pressClose();
    ASSERT_TRUE(Poll([&] { return !Viewable(main.id); }));
    QProcess second;
    run.Start(second);
    ASSERT_TRUE(second.waitForFinished(kWaitMs));
    EXPECT_EQ(second.exitCode(), 0) << run.Log();
    EXPECT_TRUE(Poll([&] { return Viewable(main.id); }));
    EXPECT_EQ(program.state(), QProcess::Running);
    EXPECT_EQ(run.LockHolder(), pid);

    // 退出 (the last entry of the tray menu): the program ends, its icon with it.
    TrayMenu(icons[0], 1);
    ASSERT_TRUE(program.waitForFinished(kWaitMs));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(Poll([&] { return desktop->TrayIcons(pid).empty() && desktop->TrayIcons(-1).empty(); }));
}

// "切换账户" ends this copy and starts a fresh one at the login window; the fresh
// copy takes the lock once the old one is gone, and a third start raises its login
// window instead of becoming a second client.
TEST_F(DesktopTest, LogoutRestartTakesTheLockAndAThirdStartRaisesItsLoginWindow) {
    ProgramRun run(*sandbox);
    ASSERT_TRUE(run.Ready());
    QProcess program;
    run.Start(program);
    ASSERT_TRUE(program.waitForStarted(kWaitMs));
    const qint64 oldPid = program.processId();
    ASSERT_NE(WaitForWindow(oldPid, IsMainWindow).id, 0u) << run.Log();
    std::vector<XDesktop::Window> icons;
    ASSERT_TRUE(Poll([&] { return (icons = desktop->TrayIcons(oldPid)).size() == 1; }));

    // 切换账户: the middle entry of the tray menu.
    TrayMenu(icons[0], 2);
    ASSERT_TRUE(program.waitForFinished(kWaitMs));
    EXPECT_EQ(program.exitCode(), 0);
    qint64 fresh = -1;
    ASSERT_TRUE(Poll([&] { return (fresh = run.LockHolder()) > 0 && fresh != oldPid && Alive(fresh); }))
        << "no fresh copy holds the lock";
    run.Adopt(fresh);
    const XDesktop::Window login =
        WaitForWindow(fresh, [](const XDesktop::Window& w) { return !IsMainWindow(w) && w.width > 200; });
    if (login.id == 0) {
        for (const XDesktop::Window& w : desktop->TopLevels(fresh))
            ADD_FAILURE() << "window " << w.width << "x" << w.height
                          << (w.viewable ? " viewable" : " hidden");
    }
    ASSERT_NE(login.id, 0u) << "alive " << Alive(fresh) << "; log: " << run.Log();

    // A third start: it ends, the fresh copy keeps the lock, and nothing new shows.
    QProcess third;
    run.Start(third);
    ASSERT_TRUE(third.waitForFinished(kWaitMs));
    EXPECT_EQ(third.exitCode(), 0) << run.Log();
    EXPECT_TRUE(desktop->TopLevels(third.processId()).empty());
    EXPECT_EQ(run.LockHolder(), fresh);
    EXPECT_TRUE(Alive(fresh));
    EXPECT_TRUE(Viewable(login.id));
    // The fresh copy does not log in by itself: automatic login was switched off.
    QThread::msleep(1500);
    for (const XDesktop::Window& w : desktop->TopLevels(fresh)) EXPECT_FALSE(w.viewable && IsMainWindow(w));
}

// Digits typed at once after the main window appears go into the dial pad's
// number, wherever the mouse pointer is.
TEST_F(DesktopTest, AfterLoginTheKeyboardGoesToTheDialPad) {
    CQuelmiApp* app = CQuelmiApp::Instance();
    std::string error;
    ASSERT_NE(StartLoggedIn(*sandbox, &error), nullptr) << error;
    ASSERT_TRUE(desktop->Tool("xdotool", {"mousemove", "1279", "1023"}).isEmpty());

    {
        CQuelmiDlg window{TestSession()};
        app->SetMainWindow(&window);
        window.show();
        ASSERT_TRUE(WaitUntil(
            [&] { return window.windowHandle() != nullptr && window.windowHandle()->isExposed(); }));
        WaitUntil([&] { return window.isActiveWindow(); }, 5000);  // bounded; the typing below decides
        ASSERT_TRUE(desktop->Type("13800138000"));
        EXPECT_TRUE(WaitUntil([&] { return window.DialPad()->EntryText() == "13800138000"; }, 10000));
        EXPECT_EQ(window.DialPad()->EntryText(), QString("13800138000"));
        app->SetMainWindow(nullptr);
    }
    app->session().Close();
    app->SetServerRequest(nullptr);
}

// With a window manager, a click on a key of the dial pad activates and focuses as on
// any desktop; the digit (or the backspace) still replaces the entry's selection.
TEST_F(DesktopTest, DialPadKeysReplaceTheEntrysSelection) {
    std::string error;
    ASSERT_TRUE(desktop->StartWindowManager(&error)) << error;
    struct Manager {
        XDesktop& desktop;
        ~Manager() { desktop.StopWindowManager(); }
    } manager{*desktop};
    CQuelmiApp* app = CQuelmiApp::Instance();
    ASSERT_NE(StartLoggedIn(*sandbox, &error), nullptr) << error;
    {
        CDialDlg pad{TestSession()};
        pad.show();
        ASSERT_TRUE(
            WaitUntil([&] { return pad.windowHandle() != nullptr && pad.windowHandle()->isExposed(); }));
        const struct {
            const char* name;
            QWidget* button;
            const char* after;
        } cases[] = {
            {"key 9", pad.Key(9), "12956"},
            {"key 0", pad.Key(0), "12056"},
            {"backspace", pad.BackspaceButton(), "1256"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            pad.activateWindow();
            ASSERT_TRUE(WaitUntil([&] { return pad.isActiveWindow(); }, 10000));
            pad.Entry()->setFocus();
            pad.Entry()->setText(QStringLiteral("123456"));
            pad.Entry()->setSelection(2, 2);
            ASSERT_EQ(pad.Entry()->selectedText(), QStringLiteral("34"));
            const QPoint at = c.button->mapToGlobal(c.button->rect().center());
            ASSERT_TRUE(desktop->Click(at.x(), at.y()));
            EXPECT_TRUE(WaitUntil([&] { return pad.EntryText() != QStringLiteral("123456"); }, 10000));
            EXPECT_EQ(pad.EntryText(), QString::fromLatin1(c.after));
            EXPECT_EQ(QApplication::focusWidget(), pad.Entry());
        }
    }
    app->session().Close();
    app->SetServerRequest(nullptr);
}

}  // namespace
