// The program's windows on a Wayland compositor (sway, headless), with input
// from a virtual pointer: dragging, where windows open, activation by a second
// start, and the tray (a StatusNotifierItem watcher) coming and going.
#include <QCoreApplication>
#include <QDialog>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <functional>
#include <memory>
#include <optional>

#include "LoggedIn.h"
#include "SandboxService.h"
#include "WaylandTest.h"
#include "WidgetTest.h"
#include "app/QuelmiApp.h"
#include "app/SingleInstance.h"
#include "call/Call.h"
#include "calls/DialingDlg.h"
#include "controls/DlgMessage.h"
#include "controls/GdipButton.h"
#include "main/AboutDlg.h"
#include "main/QuelmiDlg.h"
#include "sqlite/SqliteDB.h"
#include "update/DlgDownload.h"

namespace {

constexpr int kViewWaitMs = 15000;
using View = WaylandDesktop::View;

qint64 OwnPid() {
    return QCoreApplication::applicationPid();
}

// The window as the compositor shows it once `ready` holds for it (bounded).
std::optional<View> WaitForView(
    qint64 pid, const QString& title,
    const std::function<bool(const View&)>& ready = [](const View&) { return true; }) {
    std::optional<View> view;
    WaitUntil(
        [&] {
            view = WaylandTest::desktop->Find(pid, title);
            return view && ready(*view);
        },
        kViewWaitMs);
    return view && ready(*view) ? view : std::nullopt;
}

// Ends a helper process this test started, by its own handle, bounded.
void End(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// A frameless window of fixed size standing in for the main window.
std::unique_ptr<QDialog> ParentWindow(const QString& title) {
    auto window = std::make_unique<QDialog>(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window->setWindowTitle(title);
    window->setFixedSize(870, 700);
    window->show();
    return window;
}

// The frameless windows: a press on the band and a drag move the window by as
// much as the pointer went (the compositor moves it; a move() of its own is
// ignored on Wayland).
TEST_F(WaylandTest, FramelessWindowsMoveWhenDraggedByTheirBand) {
    SqliteDB closed;
    struct Case {
        const char* title;
        std::function<std::unique_ptr<QWidget>()> make;
        QPoint grip;  // in the window
    };
    const Case cases[] = {
        {"message box",
         [] {
             auto box = std::make_unique<CDlgMessage>();
             box->SetMessage(QStringLiteral("提示"), QStringLiteral("网络连接失败，请稍后再试"), true);
             return std::unique_ptr<QWidget>(std::move(box));
         },
         {150, 12}},
        {"in-call window",
         [&closed] { return std::unique_ptr<QWidget>(new CDialingDlg(new Call(nullptr, closed, nullptr))); },
         {300, 15}},
    };
    const QPoint by(-150, 90);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        std::unique_ptr<QWidget> window = c.make();
        window->setWindowTitle(QString::fromLatin1(c.title));
        window->show();
        const std::optional<View> before = WaitForView(
            OwnPid(), window->windowTitle(), [](const View& v) { return v.floating && v.rect.width() > 0; });
        ASSERT_TRUE(before.has_value());
        const QPoint from = before->rect.topLeft() + c.grip;
        ASSERT_TRUE(desktop->Drag(from, from + by));
        const QRect moved = before->rect.translated(by);
        const std::optional<View> after =
            WaitForView(OwnPid(), window->windowTitle(), [&](const View& v) { return v.rect == moved; });
        EXPECT_TRUE(after.has_value())
            << "still at " << desktop->Find(OwnPid(), window->windowTitle())->rect.x() << ","
            << desktop->Find(OwnPid(), window->windowTitle())->rect.y();
    }
}

// The in-call window and a dialog open over their parent window, floating at
// their own size (a tiling compositor would otherwise give them the screen).
TEST_F(WaylandTest, TheInCallWindowAndDialogsOpenOverTheirParentAtTheirOwnSize) {
    std::unique_ptr<QDialog> parent = ParentWindow(QStringLiteral("parent window"));
    const std::optional<View> under =
        WaitForView(OwnPid(), parent->windowTitle(), [](const View& v) { return v.floating; });
    ASSERT_TRUE(under.has_value());
    SqliteDB closed;
    struct Case {
        const char* what;
        std::function<std::unique_ptr<QWidget>()> make;
        QSize size;
    };
    const Case cases[] = {
        {"in-call window",
         [&] {
             return std::unique_ptr<QWidget>(
                 new CDialingDlg(new Call(nullptr, closed, nullptr), parent.get()));
         },
         {550, 450}},
        {"download window",
         [&] { return std::unique_ptr<QWidget>(new CDlgDownload(parent.get())); },
         {400, 180}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<QWidget> window = c.make();
        window->show();
        const std::optional<View> view = WaitForView(OwnPid(), window->windowTitle());
        ASSERT_TRUE(view.has_value());
        EXPECT_TRUE(view->floating);
        EXPECT_EQ(view->rect.size(), c.size);
        EXPECT_TRUE(under->rect.contains(view->rect.center()));
        // Not resizable, and transient for the parent: window managers that tile
        // (on X11 too) float it over the parent instead of giving it the screen.
        EXPECT_EQ(window->minimumSize(), window->maximumSize());
        ASSERT_NE(window->windowHandle(), nullptr);
        EXPECT_EQ(window->windowHandle()->transientParent(), parent->windowHandle());
    }
}

// A second start hands the activation token its launcher gave it to the running
// copy, whose window comes to the front over another program's window.
TEST_F(WaylandTest, ASecondStartBringsTheWindowToTheFront) {
    ASSERT_EQ(SingleInstance::Acquire({1000, 1000}), SingleInstance::Outcome::First);
    std::unique_ptr<QDialog> window = ParentWindow(QStringLiteral("front window"));
    ASSERT_TRUE(WaitForView(OwnPid(), window->windowTitle()).has_value());
    CQuelmiApp::Instance()->MarkFrontWindow(window.get());

    QProcess cover;
    cover.start(QCoreApplication::applicationFilePath(), {"--cover", "cover window"});
    ASSERT_TRUE(cover.waitForStarted(5000));
    EXPECT_TRUE(WaitForView(cover.processId(), QStringLiteral("cover window"), [](const View& v) {
                    return v.focused;
                }).has_value());
    ASSERT_TRUE(WaitForView(OwnPid(), window->windowTitle(), [](const View& v) { return !v.focused; }));

    const QString token = desktop->ActivationToken();
    ASSERT_FALSE(token.isEmpty());
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), token);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(QUELMI_EXE), {});
    ASSERT_TRUE(WaitUntil([&] { return second.state() == QProcess::NotRunning; }));
    EXPECT_TRUE(second.readAllStandardError().contains("the running copy raised its window"));

    EXPECT_TRUE(
        WaitForView(OwnPid(), window->windowTitle(), [](const View& v) { return v.focused; }).has_value());
    CQuelmiApp::Instance()->UnmarkFrontWindow();
    End(cover);
}

// A tray that comes after the main window gets the icon; when it goes, the icon
// goes, and a window hidden in it comes back.
TEST_F(WaylandTest, TheTrayIconFollowsATrayThatComesLaterAndGoes) {
    std::string error;
    ASSERT_NE(StartLoggedIn(*sandbox, &error), nullptr) << error;
    CQuelmiDlg window(TestSession());
    window.SetRestart([] {});
    CQuelmiApp::Instance()->SetMainWindow(&window);
    window.show();
    EXPECT_EQ(window.TrayIcon(), nullptr);

    QProcess watcher;
    watcher.start(QStringLiteral(SNI_WATCHER), {});
    ASSERT_TRUE(WaitUntil([&] { return watcher.canReadLine() || watcher.state() == QProcess::NotRunning; }));
    ASSERT_EQ(watcher.readLine().trimmed(), "ready");
    QByteArray registered;
    EXPECT_TRUE(WaitUntil(
        [&] {
            registered += watcher.readAllStandardOutput();
            return window.TrayIcon() != nullptr && registered.contains("item ");
        },
        kViewWaitMs));

    // With the tray there, "关闭" hides the window into it.
    QSignalSpy finished(&window, &QDialog::finished);
    QTest::mouseClick(window.CloseButton(), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(finished.count(), 0);

    End(watcher);
    EXPECT_TRUE(WaitUntil([&] { return window.TrayIcon() == nullptr && window.isVisible(); }, kViewWaitMs));
    EXPECT_EQ(finished.count(), 0);

    window.Quit();
    CQuelmiApp::Instance()->SetMainWindow(nullptr);
}

// Run by hand (--gtest_also_run_disabled_tests) with QUELMI_SCREENSHOT_DIR set:
// the main window and a dialog over it, as the compositor shows them.
TEST_F(WaylandTest, DISABLED_Screenshots) {
    const QString dir = qEnvironmentVariable("QUELMI_SCREENSHOT_DIR");
    ASSERT_FALSE(dir.isEmpty());
    std::string error;
    ASSERT_NE(StartLoggedIn(*sandbox, &error), nullptr) << error;
    CQuelmiDlg window(TestSession());
    window.SetRestart([] {});
    CQuelmiApp::Instance()->SetMainWindow(&window);
    window.show();
    ASSERT_TRUE(WaitForView(OwnPid(), window.windowTitle()).has_value());
    QTest::qWait(1500);
    EXPECT_TRUE(desktop->Screenshot(dir + QStringLiteral("/wayland-main-window.png")));
    CQuelmiApp::Instance()->SetVersion(CQuelmiApp::ReadVersion());
    CAboutDlg about(TestServices(), &window);
    about.show();
    ASSERT_TRUE(WaitForView(OwnPid(), about.windowTitle()).has_value());
    QTest::qWait(1000);
    EXPECT_TRUE(desktop->Screenshot(dir + QStringLiteral("/wayland-dialog.png")));
    about.hide();
    window.Quit();
    CQuelmiApp::Instance()->SetMainWindow(nullptr);
}

}  // namespace
