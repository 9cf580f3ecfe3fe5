/*
 * Tests the settings page CSetDlg as the main window holds it: which sub-page and menu button are
 * selected, and how menu clicks move between sub-pages. They also cover the update check, the
 * password links, the area code, logout, help and key presses. SetUp deletes and reloads the
 * account's user.ini before building a fresh page, so no area code saved by an earlier test
 * carries over. Addresses are recorded by OpenedUrls, and message boxes are answered by
 * BoxAnswerer.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QSignalSpy>
#include <fstream>
#include <memory>
#include <sstream>

#include "LoggedIn.h"
#include "SettingsTestSupport.h"
#include "TestFiles.h"
#include "account/AccountInfoDlg.h"
#include "account/FindPwdDlg.h"
#include "account/ModifyPwdDlg.h"
#include "app/QuelmiApp.h"
#include "controls/ButtonEdit.h"
#include "controls/ColorButton.h"
#include "controls/LinkButton.h"
#include "settings/AreaCodeDlg.h"
#include "settings/SetDlg.h"
#include "update/UpdateAppDlg.h"

namespace {

// The settings page as the main window holds it, with the account's settings
// file in the temporary account folder and no area code set yet.
class SettingsPageTest : public testing::Test {
protected:
    void SetUp() override {
        AppConfig::Set(TestConfig());
        // The account folder that the test program's start-up opened for account 10001.
        iniPath = CQuelmiApp::Instance()->session().userDir() + "/user.ini";
        // Removed before Load, so settings an earlier test saved are not read back.
        std::remove(iniPath.c_str());
        CQuelmiApp::Instance()->session().userSettings().Load(iniPath);
        page = std::make_unique<CSetDlg>(TestSession());
        page->SetUrlOpener(opened.Opener());
        page->show();
    }
    void TearDown() override { page.reset(); }

    // Exactly `selected` is the page shown and the one disabled button.
    void ExpectSelected(CSetDlg::SubPage selected) {
        EXPECT_EQ(page->CurrentPage(), selected);
        for (int i = 0; i < CSetDlg::kPageCount; ++i) {
            const auto each = static_cast<CSetDlg::SubPage>(i);
            // The current page's button is disabled and every other button is enabled; only the
            // current page is visible.
            EXPECT_EQ(page->MenuButton(each)->isEnabled(), i != selected) << "button " << i;
            EXPECT_EQ(page->PageWidget(each)->isVisible(), i == selected) << "page " << i;
        }
    }
    void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    std::string iniPath;
    OpenedUrls opened;
    std::unique_ptr<CSetDlg> page;
};

TEST_F(SettingsPageTest, OpensOnTheAccountPage) {
    ExpectSelected(CSetDlg::AccountPage);
    EXPECT_EQ(page->PageWidget(CSetDlg::AccountPage), page->AccountInfoPage());
}

TEST_F(SettingsPageTest, EachMenuButtonShowsItsPageAndOnlyIt) {
    const char* const captions[] = {"账户详情", "本地区号", "修改密码",  "找回密码",
                                    "标准资费", "检查更新", "关于Quelmi"};
    // Forwards, then backwards, so every page is left for a neighbour on each side.
    for (int step = 0; step < 2 * CSetDlg::kPageCount; ++step) {
        // With the seven captions, steps 0–6 give i = 0…6 and steps 7–13 give 6…0. The last page
        // is therefore clicked twice in a row, the second time while its button is disabled.
        const int i = step < CSetDlg::kPageCount ? step : 2 * CSetDlg::kPageCount - 1 - step;
        const auto each = static_cast<CSetDlg::SubPage>(i);
        // The page opens on the first sub-page, whose button is disabled, so another page is
        // selected first to make clicking it a real change.
        if (step == 0) Click(page->MenuButton(CSetDlg::TariffPage));  // leave the first selection
        SCOPED_TRACE(captions[i]);
        EXPECT_EQ(page->MenuButton(each)->text(), QString::fromUtf8(captions[i]));
        Click(page->MenuButton(each));
        ExpectSelected(each);
    }
}

TEST_F(SettingsPageTest, EverySelectionOfCheckUpdateStartsANewCheck) {
    CUpdateAppDlg* update = page->UpdateAppPage();
    QSignalSpy finished(update, &CUpdateAppDlg::checkFinished);
    Click(page->MenuButton(CSetDlg::UpdatePage));
    // The first selection starts a check; the test waits up to 10 s for it to finish.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 10000));

    // Selected, its button cannot start another.
    Click(page->MenuButton(CSetDlg::UpdatePage));
    // Clicking the disabled button of the current page starts nothing.
    EXPECT_EQ(update->RunningChecks(), 0);

    Click(page->MenuButton(CSetDlg::AboutPage));
    EXPECT_EQ(update->RunningChecks(), 0);
    Click(page->MenuButton(CSetDlg::UpdatePage));
    // Coming back after leaving the page starts one new check.
    EXPECT_EQ(update->RunningChecks(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 2; }, 10000));
    ExpectSelected(CSetDlg::UpdatePage);
}

TEST_F(SettingsPageTest, ForgotPasswordOnTheChangePageSelectsFindPasswordReset) {
    Click(page->MenuButton(CSetDlg::FindPwdPage));
    CButtonEdit* number = page->FindPwdDlgPage()->NumberEdit();
    // Typed on the find page before moving to the change page.
    number->setText(QStringLiteral("13800001111"));
    Click(page->MenuButton(CSetDlg::ModifyPwdPage));

    Click(page->ModifyPwdDlgPage()->ForgotLink());
    // Waited for rather than checked at once, so a switch made through the event loop also passes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->CurrentPage() == CSetDlg::FindPwdPage; }, 5000));
    ExpectSelected(CSetDlg::FindPwdPage);
    // The number typed earlier is gone and the field shows its hint again; a failure prints what
    // the field holds.
    EXPECT_TRUE(number->IsHintShown()) << number->text().toStdString();
}

TEST_F(SettingsPageTest, SavedAreaCodeShowsOnItsButtonAtOnce) {
    CColorButton* button = page->MenuButton(CSetDlg::AreaCodePage);
    // With no area code saved, the button shows only the padding and the arrow.
    EXPECT_EQ(button->RightText(), QStringLiteral("    >"));
    Click(button);
    CAreaCodeDlg* areaCode = page->AreaCodeDlgPage();
    QTest::keyClicks(areaCode->CodeEdit(), QStringLiteral("0755"));
    {
        // The answerer lives in this block, so its polling stops before the later checks. The
        // check right after the click relies on the box having been answered by then.
        BoxAnswerer answerer(true);
        Click(areaCode->OkButton());
        ASSERT_EQ(answerer.seen.size(), 1u);
        EXPECT_EQ(answerer.seen[0].text, QStringLiteral("设置区号成功"));
    }
    EXPECT_EQ(button->RightText(), QStringLiteral("0755    >"));
    ExpectSelected(CSetDlg::AreaCodePage);
    // The code is also written to the account's user.ini, not only shown.
    const std::string text = ReadFile(iniPath);
    EXPECT_NE(text.find("areaCode=0755"), std::string::npos) << text;
}

TEST_F(SettingsPageTest, LogoutAsksAndOnlyConfirmationRequestsIt) {
    // Cancel first, then confirm. Each pass has its own spy and answerer, so the counts belong to
    // that pass.
    for (bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "确定" : "取消");
        QSignalSpy logout(page.get(), &CSetDlg::logoutRequested);
        BoxAnswerer answerer(confirm);
        Click(page->LogoutButton());
        ASSERT_EQ(answerer.seen.size(), 1u);
        EXPECT_EQ(answerer.seen[0].title, QStringLiteral("退出登录"));
        EXPECT_EQ(answerer.seen[0].text, QStringLiteral("是否退出当前账号?"));
        // Only the confirmation emits logoutRequested; either way the page stays on the account
        // page.
        EXPECT_EQ(logout.count(), confirm ? 1 : 0);
        ExpectSelected(CSetDlg::AccountPage);
    }
}

TEST_F(SettingsPageTest, HelpOpensTheConfiguredFaqPage) {
    Click(page->HelpButton());
    ASSERT_EQ(opened.urls.size(), 1u);
    EXPECT_EQ(opened.urls[0], QStringLiteral("http://127.0.0.1:9/faq-page"));
    ExpectSelected(CSetDlg::AccountPage);
}

TEST_F(SettingsPageTest, EnterAndEscapeCloseNothing) {
    // A QDialog host ends on Escape by default, so a host that stays visible shows that the keys
    // never closed it.
    QDialog host;
    page->setParent(&host);
    host.show();
    Click(page->MenuButton(CSetDlg::AboutPage));
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        // Each key goes to the shown sub-page and to the page itself.
        QTest::keyClick(page->PageWidget(CSetDlg::AboutPage), key);
        QTest::keyClick(page.get(), key);
    }
    EXPECT_TRUE(host.isVisible());
    // Detached before the host goes out of scope; the host would otherwise delete the page, which
    // the unique_ptr deletes again in TearDown.
    page->setParent(nullptr);
}

}  // namespace
