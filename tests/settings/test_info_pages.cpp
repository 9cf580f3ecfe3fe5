/*
 * Tests the About, Tariff and VIP information windows: the texts they show, the addresses and
 * numbers they take from the configuration, and what their buttons do. Each fixture test installs
 * TestConfig first, so a window showing a built-in value instead of the configured one fails.
 * Address openers are replaced with OpenedUrls, which records each address handed to it. Telephone
 * clicks are observed through ContactEvents::callRequested.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTimer>

#include "LoggedIn.h"
#include "SettingsTestSupport.h"
#include "app/QuelmiApp.h"
#include "controls/ColorButton.h"
#include "controls/GdipButton.h"
#include "controls/LinkButton.h"
#include "controls/StaticEx.h"
#include "settings/AboutQuelmiDlg.h"
#include "settings/TariffDlg.h"
#include "settings/VipPrivilegeDlg.h"
#include "shared/ContactEvents.h"

namespace {

class InfoPagesTest : public testing::Test {
protected:
    // Set before each test body, so every dialog built in the test reads the test values.
    void SetUp() override { AppConfig::Set(TestConfig()); }
    OpenedUrls opened;
};

TEST_F(InfoPagesTest, AboutShowsTheProgramVersion) {
    // The label joins the product name, the app's version and 版.
    ASSERT_EQ(CQuelmiApp::Instance()->version(), "1.0.0.0");
    CAboutQuelmiDlg about{TestServices()};
    EXPECT_EQ(about.VersionLabel()->text(), QStringLiteral("Quelmi网络电话1.0.0.0版"));

    const std::string saved = CQuelmiApp::Instance()->version();
    CQuelmiApp::Instance()->SetVersion("2.3.0.7");
    CAboutQuelmiDlg later{TestServices()};
    CQuelmiApp::Instance()->SetVersion(saved);
    EXPECT_EQ(later.VersionLabel()->text(), QStringLiteral("Quelmi网络电话2.3.0.7版"));
}

TEST_F(InfoPagesTest, AboutRowsShowAndOpenTheConfiguredValues) {
    CAboutQuelmiDlg about{TestServices()};
    about.SetUrlOpener(opened.Opener());
    about.show();
    // Created before any click, so it counts every call the rows request.
    QSignalSpy calls(ContactEvents::Instance(), &ContactEvents::callRequested);
    struct Row {
        CAboutQuelmiDlg::Row row;
        const char* label;
        const char* link;
        const char* opens;  // nullptr: no address
    };
    // The phone row shows a hyphen after the area code (02158889999 as 021-58889999), yet the call
    // below carries the number as configured. Neither the phone row nor the QQ row opens an
    // address.
    const Row rows[] = {
        {CAboutQuelmiDlg::HomeRow, "官网：", "http://127.0.0.1:9/home-page", "http://127.0.0.1:9/home-page"},
        {CAboutQuelmiDlg::TencentWeiboRow, "腾讯微博：", "http://127.0.0.1:9/tencent-page",
         "http://127.0.0.1:9/tencent-page"},
        {CAboutQuelmiDlg::SinaWeiboRow, "新浪微博：", "http://127.0.0.1:9/sina-page",
         "http://127.0.0.1:9/sina-page"},
        {CAboutQuelmiDlg::PhoneRow, "客服电话：", "021-58889999", nullptr},
        {CAboutQuelmiDlg::QqRow, "客服QQ：", "123456789", nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        // Cleared so each row's check sees only its own click.
        opened.urls.clear();
        EXPECT_EQ(about.RowLabel(r.row)->text(), QString::fromUtf8(r.label));
        EXPECT_EQ(about.RowLink(r.row)->text(), QString::fromUtf8(r.link));
        QTest::mouseClick(about.RowLink(r.row), Qt::LeftButton);
        if (r.opens != nullptr) {
            ASSERT_EQ(opened.urls.size(), 1u);
            EXPECT_EQ(opened.urls[0], QString::fromUtf8(r.opens));
        } else {
            EXPECT_TRUE(opened.urls.empty());
        }
    }
    // Only the telephone number called, once, with the number as configured.
    ASSERT_EQ(calls.count(), 1);
    // The first argument of the only emission.
    EXPECT_EQ(calls.at(0).at(0).toString(), QStringLiteral("02158889999"));
}

TEST(AboutPhoneText, HyphenAfterTheAreaCode) {
    const struct {
        const char* number;
        const char* shown;
    } cases[] = {
        {"075526880000", "0755-26880000"},  // four-digit area code
        {"01088886666", "010-88886666"},    // 010
        {"02887654321", "028-87654321"},    // 02x
        {"4008001234", "4008001234"},       // not a landline with area code: as it is
        {"", ""},
    };
    // The number is streamed into a failure, since these cases carry no SCOPED_TRACE.
    for (const auto& c : cases)
        EXPECT_EQ(CAboutQuelmiDlg::PhoneText(c.number), QString::fromUtf8(c.shown)) << c.number;
}

TEST_F(InfoPagesTest, TariffShowsTheFiveLines) {
    CTariffDlg tariff;
    // The array is sized by kLineCount, so a kLineCount below the five initialisers fails to
    // compile.
    const char* const lines[CTariffDlg::kLineCount] = {
        "通过Quelmi网络电话 PC版，您可以极低资费与国内的手机和固话号码通话。",
        "（1）零月租，国内直拨通话标准资费为0.10元/分钟（长短途资费相同），折后话费低至0.04元/分钟；",
        "（2）通话从对方接通开始计费，不接通不计费；",
        "（3）注册即送通话时间，赠送的通话时间用完请及时充值，以保证您能使用Quelmi正常通话；",
        "（4）Quelmi话费跟手机本身的话费互不影响。",
    };
    for (int i = 0; i < CTariffDlg::kLineCount; ++i)
        EXPECT_EQ(tariff.Line(i)->text(), QString::fromUtf8(lines[i]));
}

TEST_F(InfoPagesTest, VipWindowTextsAndRecharge) {
    CVipPrivilegeDlg vip;
    vip.SetUrlOpener(opened.Opener());
    // The window has a fixed 350 by 500 size.
    EXPECT_EQ(vip.size(), QSize(350, 500));
    EXPECT_EQ(vip.TitleLabel()->text(), QStringLiteral("VIP特权介绍"));
    const char* const texts[] = {
        "一次性充值包年套餐100元或以上，即可成为VIP",
        "VIP特权：",
        "①Quelmi狂欢日：每月25号全天，国内长短途全部免费打；",
        "②夜间随意聊：尊享夜间(01:00-07:00)，国内长短途全部免费打；",
        "注：话费活动当天将照常扣除，次日全部返还，请确保活动当天账户有足够余额；",
        "③优质线路优先使用，7X24小时全面保证；",
        "④可享受一对一的VIP贵宾级专人售后服务，更快捷，更贴心；",
        "⑤优先为VIP用户发送优惠促销信息，促销活动会员优先参与；",
        "⑥不定期推出针对VIP用户的优惠活动：如抽奖、充值赠送等。",
    };
    // ASSERT rather than EXPECT, so the loop below never indexes past Texts().
    ASSERT_EQ(vip.Texts().size(), std::size(texts));
    for (size_t i = 0; i < std::size(texts); ++i) {
        EXPECT_EQ(vip.Texts()[i]->text(), QString::fromUtf8(texts[i]));
        // Every text fits above the "关闭" button.
        EXPECT_LE(vip.Texts()[i]->geometry().bottom(), vip.CloseTextButton()->y()) << i;
    }
    EXPECT_EQ(vip.RechargeButton()->text(), QStringLiteral("充值"));
    // Shown, so the visibility check after the click says something.
    vip.show();
    QTest::mouseClick(vip.RechargeButton(), Qt::LeftButton);
    ASSERT_EQ(opened.urls.size(), 1u);
    EXPECT_EQ(opened.urls[0], QStringLiteral("http://127.0.0.1:9/recharge-page"));
    EXPECT_TRUE(vip.isVisible());  // recharging does not close the window
}

TEST_F(InfoPagesTest, VipWindowIsModalAndBothCloseButtonsEndIt) {
    // Runs once for the text button and once for the image button, each time with a new window.
    for (bool imageButton : {false, true}) {
        SCOPED_TRACE(imageButton ? "close image" : "关闭");
        CVipPrivilegeDlg vip;
        bool wasModal = false;
        // A zero timer fires only after exec() has started its event loop, so the modality check
        // and the click happen while the window is executing.
        QTimer::singleShot(0, &vip, [&] {
            wasModal = vip.isModal() && QApplication::activeModalWidget() == &vip;
            QTest::mouseClick(imageButton ? static_cast<QWidget*>(vip.CloseButton()) : vip.CloseTextButton(),
                              Qt::LeftButton);
        });
        // A window the buttons fail to close is ended after a while and fails the test.
        bool stuck = false;
        QTimer::singleShot(5000, &vip, [&] {
            stuck = true;
            // done(99) makes exec() return 99 rather than Rejected, so a stuck window also fails
            // the result check.
            vip.done(99);
        });
        // Both close buttons end the window with Rejected.
        EXPECT_EQ(vip.exec(), QDialog::Rejected);
        EXPECT_FALSE(stuck);
        EXPECT_TRUE(wasModal);
        EXPECT_FALSE(vip.isVisible());
    }
}

}  // namespace
