/*
 * GoogleTest checks of the main window against a live sandbox service. The fixture starts the
 * sandbox with the demo account logged in and builds the window with a restart hook that only
 * counts. It registers the window as the app's main window and waits until the header's balance
 * has been fetched; TearDown undoes this in reverse. Tests click tabs and buttons or emit the
 * signals the pages would send, then read labels, geometry, the login database and the finished
 * signal. The tray-tip test needs no window and stands without the fixture.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <memory>

#include "LoggedIn.h"
#include "MainWindowSupport.h"
#include "account/AccountInfoDlg.h"
#include "app/DesktopNotices.h"
#include "app/IniFile.h"
#include "calls/DialDlg.h"
#include "calls/DialingDlg.h"
#include "controls/ColorButton.h"
#include "controls/GdipButton.h"
#include "controls/StaticEx.h"
#include "main/AboutDlg.h"
#include "main/MainCallDlg.h"
#include "main/QuelmiDlg.h"
#include "main/TrayWatch.h"

namespace {

// A fresh sandbox with its demo account logged in (25.00 yuan, not VIP), and the
// main window built over it with a restart that only counts.
class MainWindowTest : public testing::Test {
protected:
    void SetUp() override {
        SandboxService::Options options;
        options.executable = QUELMI_SANDBOX_SERVICE;
        sandbox = std::make_unique<SandboxService>(options);
        std::string error;
        ASSERT_TRUE(StartLoggedIn(*sandbox, &error)) << error;
        window = std::make_unique<CQuelmiDlg>(TestSession());
        // Logout restarts the program; counting here lets a test see the restart without one
        // happening.
        window->SetRestart([this] { ++restarts; });
        CQuelmiApp::Instance()->SetMainWindow(window.get());
        window->show();
        // The account page's first fetch, one turn of the event loop after building.
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return window->BalanceLabel()->text() != QStringLiteral("余额"); }, 30000));
    }
    void TearDown() override {
        // The window is unregistered before it is destroyed. The login database that some tests
        // open is closed before the service stops.
        CQuelmiApp::Instance()->SetMainWindow(nullptr);
        window.reset();
        CQuelmiApp::Instance()->loginDb().Close();
        CQuelmiApp::Instance()->SetServerRequest(nullptr);
        if (sandbox) sandbox->Stop();
    }
    // isVisible is true only when the widget and all its ancestors are shown, so a page counts as
    // shown only inside the visible window.
    bool Shown(const QWidget* widget) const { return widget->isVisible(); }

    std::unique_ptr<SandboxService> sandbox;
    std::unique_ptr<CQuelmiDlg> window;
    int restarts = 0;
};

TEST_F(MainWindowTest, StartsOnTheCallPageWithTheDialPadOnTheRight) {
    EXPECT_EQ(window->size(), QSize(870, 700));
    EXPECT_EQ(window->CurrentPage(), CQuelmiDlg::CallPage);
    EXPECT_FALSE(window->CallTab()->isEnabled());
    EXPECT_TRUE(window->ContactTab()->isEnabled());
    EXPECT_TRUE(window->SettingsTab()->isEnabled());
    EXPECT_TRUE(Shown(window->PageWidget(CQuelmiDlg::CallPage)));
    EXPECT_FALSE(Shown(window->PageWidget(CQuelmiDlg::ContactPage)));
    EXPECT_FALSE(Shown(window->PageWidget(CQuelmiDlg::SettingsPage)));
    EXPECT_EQ(window->AccountNumberLabel()->text().toStdString(), sandbox->DemoAccountId());

    // The page fills the area below the header; the dial pad starts one pixel right of the middle.
    CMainCallDlg* page = window->CallPageWidget();
    // The 868×610 page sits one pixel in from each side of the 870-wide window, below an 89-pixel
    // header, and ends at 699 of 700. The left part takes 434 pixels (half of 868). The dial pad
    // starts at 435 with 433 pixels and reaches 868, so the pixel at 434 separates them.
    EXPECT_EQ(page->geometry(), QRect(1, 89, 868, 610));
    EXPECT_EQ(window->DialPad()->parentWidget(), page);
    EXPECT_EQ(window->DialPad()->geometry(), QRect(435, 0, 433, 610));
    ASSERT_NE(page->Left(), nullptr);
    EXPECT_EQ(page->Left()->geometry(), QRect(0, 0, 434, 610));
}

TEST_F(MainWindowTest, EachTabShowsItsPageAndDisablesItself) {
    struct Case {
        CGdipButton* tab;
        CQuelmiDlg::Page page;
    };
    const Case cases[] = {{window->SettingsTab(), CQuelmiDlg::SettingsPage},
                          {window->ContactTab(), CQuelmiDlg::ContactPage},
                          {window->CallTab(), CQuelmiDlg::CallPage}};
    // The checks compare i with c.page and cast i to a page, so the tabs are listed here in the
    // order of their page values.
    CGdipButton* tabs[] = {window->CallTab(), window->ContactTab(), window->SettingsTab()};
    for (const Case& c : cases) {
        QTest::mouseClick(c.tab, Qt::LeftButton);
        EXPECT_EQ(window->CurrentPage(), c.page);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(tabs[i]->isEnabled(), i != c.page) << "page " << c.page << " tab " << i;
            EXPECT_EQ(Shown(window->PageWidget(static_cast<CQuelmiDlg::Page>(i))), i == c.page)
                << "page " << c.page << " container " << i;
        }
        // The recharge tab stays enabled on every page.
        EXPECT_TRUE(window->RechargeTab()->isEnabled());
    }
    // The account page lives in the settings container.
    EXPECT_TRUE(window->PageWidget(CQuelmiDlg::SettingsPage)->isAncestorOf(window->AccountPage()));
}

TEST_F(MainWindowTest, HeaderShowsWhatTheAccountPageSends) {
    // The demo account (25.00 yuan, 30 VIP days) as the page fetched it while the window was built.
    EXPECT_EQ(window->BalanceLabel()->text().toStdString(), "25.00");
    EXPECT_TRUE(window->IsVip());
    EXPECT_FALSE(Shown(window->VipButton()));
    // Start-up asked the service for the balance once.
    const std::string log = sandbox->Log();
    // Counts each occurrence of the request path in the sandbox log; exactly one means start-up
    // did not fetch the balance twice.
    size_t asked = 0;
    for (size_t at = log.find("/mobile/search_account"); at != std::string::npos;
         at = log.find("/mobile/search_account", at + 1))
        ++asked;
    EXPECT_EQ(asked, 1u) << log;

    // A signal with 12.5 and not VIP must give the two-decimal header "12.50" and bring out the
    // VIP button, which stays hidden for a VIP account.
    emit window->AccountPage()->accountInfo(12.5f, false);
    EXPECT_EQ(window->BalanceLabel()->text().toStdString(), "12.50");
    EXPECT_FLOAT_EQ(window->Balance(), 12.5f);
    EXPECT_FALSE(window->IsVip());
    EXPECT_TRUE(Shown(window->VipButton()));

    // "刷新" fetches again: a recharge at the service shows in the header.
    ASSERT_NE(SandboxRequest(*sandbox, "sandbox/recharge?account=" + sandbox->DemoAccountId() + "&amount=10"),
              "");
    // After the sandbox adds 10 to the 25.00 shown at start, a refresh must show 35.00, and the
    // service's answer makes the account VIP again.
    QTest::mouseClick(window->RefreshButton(), Qt::LeftButton);
    // The fetch waits off the GUI thread; the header changes when it answers.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window->BalanceLabel()->text() == QStringLiteral("35.00"); }, 30000))
        << window->BalanceLabel()->text().toStdString();
    EXPECT_TRUE(window->IsVip());
    EXPECT_FALSE(Shown(window->VipButton()));
}

TEST_F(MainWindowTest, DialPadHearsDisplayAvailabilityAndAsksForAccountData) {
    ASSERT_NE(SandboxRequest(*sandbox, "sandbox/recharge?account=" + sandbox->DemoAccountId() + "&amount=5"),
              "");
    QSignalSpy info(window->AccountPage(), &CAccountInfoDlg::accountInfo);
    emit window->DialPad()->accountInfoRequested();
    // The signal only starts the fetch, so no answer can be there yet. With the 5 added above, the
    // header must then read 30.00 (25 + 5).
    EXPECT_EQ(info.count(), 0);  // asked for: the answer comes off the GUI thread
    ASSERT_TRUE(QTest::qWaitFor([&] { return info.count() == 1; }, 30000));
    EXPECT_EQ(window->BalanceLabel()->text().toStdString(), "30.00");

    emit window->AccountPage()->displayAvailable(true);
    // Availability reported by the account page must reach the dial pad; the macro retries for up
    // to 5 s in case it is delivered later.
    QTRY_VERIFY_WITH_TIMEOUT(window->DialPad()->DisplayAvailable(), 5000);
}

TEST_F(MainWindowTest, LogoutClearsAutomaticLoginRestartsOnceAndEnds) {
    // The files are removed first so that rows from an earlier run cannot change the counts. Two
    // of the three rows have automatic login.
    const std::string path = CQuelmiApp::Instance()->dataDir() + "/login-logout.db";
    std::filesystem::remove(path);
    ASSERT_TRUE(CQuelmiApp::Instance()->loginDb().OpenLoginDb(path));
    ASSERT_TRUE(CQuelmiApp::Instance()->loginDb().Exec(
        "insert into login(account, password, rememberPwd, autoLogin, recentLogin) values"
        "('13800138000', 'x', 1, 1, 1), ('13900139000', 'y', 1, 1, 0), ('13700137000', 'z', 0, 0, 0)"));
    const std::string contacts = CQuelmiApp::Instance()->dataDir() + "/contacts-logout.db";
    std::filesystem::remove(contacts);
    ASSERT_TRUE(CQuelmiApp::Instance()->session().contactDb().OpenContactDb(contacts));
    QSignalSpy finished(window.get(), &QDialog::finished);

    window->Logout();

    // Logout restarts once and ends the window. It keeps all three rows but clears every automatic
    // login, and it closes the contact database opened above.
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(CQuelmiApp::Instance()->loginDb().SelectInt("count(*)", "login", "1"), 3);
    EXPECT_EQ(CQuelmiApp::Instance()->loginDb().SelectInt("count(*)", "login", "autoLogin<>0"), 0);
    EXPECT_FALSE(CQuelmiApp::Instance()->session().contactDb().IsOpen());
}

TEST_F(MainWindowTest, QuitEndsWithoutRestartAndKeepsAutomaticLogin) {
    const std::string path = CQuelmiApp::Instance()->dataDir() + "/login-quit.db";
    std::filesystem::remove(path);
    ASSERT_TRUE(CQuelmiApp::Instance()->loginDb().OpenLoginDb(path));
    ASSERT_TRUE(CQuelmiApp::Instance()->loginDb().Exec(
        "insert into login(account, password, autoLogin) values('13800138000', 'x', 1)"));
    QSignalSpy finished(window.get(), &QDialog::finished);

    // Quitting ends the window without a restart and leaves the stored automatic login at 1,
    // unlike logout.
    window->Quit();

    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(restarts, 0);
    EXPECT_EQ(CQuelmiApp::Instance()->loginDb().SelectInt("autoLogin", "login", "account='13800138000'"), 1);
}

TEST(MainWindowTrayTip, LongLoginNamesAreCutToTheTipsRoom) {
    EXPECT_EQ(CQuelmiDlg::TrayTip("13800138000").toStdString(), "Quelmi - 13800138000");
    // "Quelmi - " has 9 characters, so a 200-character name is cut to 118 characters to give a
    // 127-character tip, while an 11-digit name fits whole.
    const QString tip = CQuelmiDlg::TrayTip(std::string(200, '8'));
    EXPECT_EQ(tip.size(), 127);
    EXPECT_EQ(tip, QStringLiteral("Quelmi - ") + QString(118, QLatin1Char('8')));
}

TEST_F(MainWindowTest, EnterAndEscapeCloseNothing) {
    QSignalSpy finished(window.get(), &QDialog::finished);
    for (QWidget* target :
         {static_cast<QWidget*>(window.get()), static_cast<QWidget*>(window->CallPageWidget())}) {
        // Escape would reject a plain QDialog; neither key, on the window or on the call page, may
        // end it.
        QTest::keyClick(target, Qt::Key_Escape);
        QTest::keyClick(target, Qt::Key_Return);
    }
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(window->isVisible());
}

// Without a tray a hidden or minimised window may never be found again: "关闭"
// ends the program, as "退出" in the header's menu does, and the window's place
// is kept in the account's user.ini for the next start.
TEST_F(MainWindowTest, CloseWithoutTrayEndsTheProgramAndKeepsThePlace) {
    if (TrayWatch::TrayPresent()) GTEST_SKIP() << "this desktop has a tray";
    EXPECT_EQ(window->TrayIcon(), nullptr);
    // The window is moved to 12,34 so that the place written to user.ini on close can be told
    // apart from its default position.
    window->move(12, 34);
    QSignalSpy finished(window.get(), &QDialog::finished);
    QTest::mouseClick(window->CloseButton(), Qt::LeftButton);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(restarts, 0);
    EXPECT_EQ(IniFile::Read(TestSession().userSettings().iniPath, "window", "mainPlace"), "12,34");
}

TEST_F(MainWindowTest, HeaderMenuQuitEndsTheProgram) {
    QMenu* menu = window->SystemMenu();
    ASSERT_FALSE(menu->actions().isEmpty());
    // The quit entry is the menu's last action.
    QAction* quit = menu->actions().back();
    EXPECT_EQ(quit->text(), QStringLiteral("退出"));
    QSignalSpy finished(window.get(), &QDialog::finished);
    quit->trigger();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(restarts, 0);
}

// The desktop is told only while the window is out of sight.
TEST_F(MainWindowTest, DesktopNoticesOnlyWhileTheWindowIsOutOfSight) {
    auto* notices = window->findChild<DesktopNotices*>();
    ASSERT_NE(notices, nullptr);
    QStringList told;
    // The sender is replaced so notices land in the list instead of on the desktop. The window is
    // made active first, so the notice sent while it is in front must not pass; the minimised and
    // hidden ones must.
    notices->SetSender([&](const QString&, const QString& body) { told << body; });
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    notices->OnUpdateFound(QStringLiteral("in front"));
    window->showMinimized();
    notices->OnUpdateFound(QStringLiteral("minimised"));
    window->hide();
    notices->OnUpdateFound(QStringLiteral("hidden"));
    EXPECT_EQ(told, QStringList({QStringLiteral("minimised"), QStringLiteral("hidden")}));
}

}  // namespace

TEST_F(MainWindowTest, SystemMenuAboutEntryShowsTheVersion) {
    // Sets the app's version from the build, which the about box's label is then expected to show.
    CQuelmiApp::Instance()->SetVersion(CQuelmiApp::ReadVersion());
    QMenu* menu = window->SystemMenu();
    // There are three actions: a separator, the about entry, and the quit entry last.
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_TRUE(menu->actions()[0]->isSeparator());
    QAction* about = menu->actions()[1];
    EXPECT_EQ(about->text(), QStringLiteral("关于Quelmi(&A)..."));
    QString seen;
    // trigger does not return while the about box runs modally. A zero-delay timer queued first
    // runs inside that modal loop, waits for the box to become the active modal widget, reads its
    // version label and clicks OK, which lets trigger return.
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<CAboutDlg*>(QApplication::activeModalWidget()) != nullptr,
                                 10000);
        auto* box = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
        seen = box->VersionLabel()->text();
        QTest::mouseClick(box->OkButton(), Qt::LeftButton);
    });
    about->trigger();
    // The build's version (1.0.0.0) between the product name and "版".
    EXPECT_EQ(seen, QStringLiteral("Quelmi网络电话1.0.0.0版"));
}
