/*
 * Tests the contact details page, the container that switches between the customer-service,
 * details and edit pages, and the customer-service page. Call buttons are checked through the call
 * signals that EventLog records, in click order. Links are checked through a BrowserRecorder that
 * takes over opening http URLs for its lifetime. The customer-service page is built under a
 * temporarily changed AppConfig, which is restored before its texts are checked.
 */
#include <QDesktopServices>
#include <QUrl>

#include "ContactTestSupport.h"
#include "LoggedIn.h"
#include "app/AppConfig.h"
#include "contacts/CustomerInfoDlg.h"
#include "contacts/DlgContactInfo.h"
#include "contacts/DlgEditContact.h"
#include "contacts/DlgShowContactInfo.h"
#include "controls/GdipButton.h"
#include "controls/LinkButton.h"

namespace {

using DetailsPageTest = ContactDbTest;

// Inserted directly so that slots 1, 3 and 5 hold numbers and 2 and 4 are empty; ?2 fills both the
// default number and slot 1, and slot 5 has no city.
TEST_F(DetailsPageTest, ShowsTheSlotsThatHoldNumbersAndCallsTheirNumbers) {
    const int id =
        Run("insert into contact (userGroup, nickName, spell, defaultPhone, phone1, city1, phone2, city2, "
            "phone3, city3, "
            "phone4, city4, phone5, city5) values('user', ?1, 'LiSi', ?2, ?2, '北京', '', '', ?3, "
            "'广东深圳', '', '', "
            "?4, '')",
            {"李四", kBeijingLandline, kShenzhenLandline, "13811112222"});
    CDlgShowContactInfo page{TestSession()};
    page.show();
    page.ShowContactInfo(id);
    EXPECT_EQ(page.NameLabel()->text(), QStringLiteral("李四"));
    // Visibility expected for slots 1 to 5; number label and call button must agree.
    const bool shown[] = {true, false, true, false, true};
    for (int slot = 0; slot < 5; ++slot) {
        EXPECT_EQ(!page.NumberLabel(slot)->isHidden(), shown[slot]) << slot;
        EXPECT_EQ(!page.CallButton(slot)->isHidden(), shown[slot]) << slot;
    }
    EXPECT_EQ(page.CityLabel(2)->text(), QStringLiteral("广东深圳"));
    EXPECT_EQ(page.SeparatorCount(), 4);

    EventLog events;
    // Clicked in the order 3, 1, 5, so the recorded order shows that each button calls its own
    // slot's number.
    page.CallButton(2)->click();
    page.CallButton(0)->click();
    page.CallButton(4)->click();
    ASSERT_EQ(events.Calls().count(), 3);
    EXPECT_EQ(events.Calls().at(0).at(0).toString().toStdString(), kShenzhenLandline);
    EXPECT_EQ(events.Calls().at(1).at(0).toString().toStdString(), kBeijingLandline);
    EXPECT_EQ(events.Calls().at(2).at(0).toString(), QStringLiteral("13811112222"));

    page.ShowContactInfo(0);  // no such contact: empty texts, only slot 1's row
    EXPECT_TRUE(page.NameLabel()->text().isEmpty());
    EXPECT_TRUE(page.NumberLabel(0)->text().isEmpty());
    EXPECT_FALSE(page.NumberLabel(0)->isHidden());
    for (int slot = 1; slot < 5; ++slot) EXPECT_TRUE(page.NumberLabel(slot)->isHidden()) << slot;
}

// Exactly one page is visible at a time, starting with the customer-service page.
TEST_F(DetailsPageTest, ContainerShowsExactlyOnePage) {
    const int id = AddContact("李四", {kBeijingLandline});
    CDlgContactInfo info{TestSession()};
    info.show();
    auto shown = [&info] {
        return std::vector<bool>{!info.CustomerPage()->isHidden(), !info.DetailsPage()->isHidden(),
                                 !info.EditPage()->isHidden()};
    };
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, false}));
    info.ShowContact(id);
    EXPECT_EQ(shown(), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(info.DetailsPage()->NumberLabel(0)->text().toStdString(), kBeijingLandline);
    // The details page's edit button switches the container to the edit page, carrying the
    // contact's id.
    info.DetailsPage()->EditButton()->click();
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(info.EditPage()->ContactId(), id);
    info.ShowCustomerService();
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, false}));
}

// While it lives, every http URL given to QDesktopServices is passed to the slot named "open"
// instead of a browser; the destructor removes the handler so later tests get the default.
// Invoking by name needs Q_OBJECT, the slot declaration and the moc include at the end of the
// file.
class BrowserRecorder : public QObject {
    Q_OBJECT
public:
    BrowserRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open"); }
    ~BrowserRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); }
    std::vector<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};

// The configured values are restored before page.show(), so the checks rely on the page having
// taken them when it was built.
TEST(CustomerPageTest, CallsTheSupportNumberAndOpensTheConfiguredPages) {
    AppConfig config = AppConfig::Get();
    const AppConfig saved = config;
    config.supportNumber = "075526880000";
    config.supportQq = "800012345";
    config.homeUrl = "http://127.0.0.1:1/home";
    config.mobileSiteUrl = "http://127.0.0.1:1/m";
    config.sinaWeiboUrl = "http://127.0.0.1:1/sina";
    config.tencentWeiboUrl = "http://127.0.0.1:1/qq";
    AppConfig::Set(config);
    CCustomerInfoDlg page;
    AppConfig::Set(saved);
    page.show();

    // Displayed with a space after the area code, while the call below uses the number without it.
    EXPECT_EQ(page.NumberLabel()->text(), QStringLiteral("0755 26880000"));
    EXPECT_EQ(page.QqLabel()->text(), QStringLiteral("800012345"));
    EventLog events;
    page.CallButton()->click();
    ASSERT_EQ(events.Calls().count(), 1);
    EXPECT_EQ(events.Calls().at(0).at(0).toString(), QStringLiteral("075526880000"));

    BrowserRecorder browser;
    for (int i = 0; i < 4; ++i) page.Link(i)->click();
    ASSERT_EQ(browser.opened.size(), 4u);
    EXPECT_EQ(browser.opened[0].toString(), QStringLiteral("http://127.0.0.1:1/home"));
    EXPECT_EQ(browser.opened[1].toString(), QStringLiteral("http://127.0.0.1:1/m"));
    EXPECT_EQ(browser.opened[2].toString(), QStringLiteral("http://127.0.0.1:1/sina"));
    EXPECT_EQ(browser.opened[3].toString(), QStringLiteral("http://127.0.0.1:1/qq"));
}

// 010 is a three-digit area code and 0755 a four-digit one; a number not starting with 0 is left
// as it is.
TEST(CustomerPageTest, NumberGetsASpaceAfterItsAreaCode) {
    EXPECT_EQ(CCustomerInfoDlg::DisplayNumber("01062345678"), QStringLiteral("010 62345678"));
    EXPECT_EQ(CCustomerInfoDlg::DisplayNumber("075526880000"), QStringLiteral("0755 26880000"));
    EXPECT_EQ(CCustomerInfoDlg::DisplayNumber("4008001234"), QStringLiteral("4008001234"));
}

}  // namespace

#include "test_contact_pages.moc"
