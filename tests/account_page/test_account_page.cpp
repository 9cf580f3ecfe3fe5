/*
 * Drives the account page against a sandbox service: each test logs the demo account in fresh,
 * waits for the page's own first fetch, then clicks buttons while DialogAnswerer answers the tips
 * and message boxes. Each test then checks the labels, the displayAvailable and accountInfo
 * signals, and the service's state. ServiceTask counters tell when the off-thread requests are
 * done. Some tests change the service's base URL or account id and restore them before asserting.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "LoggedIn.h"
#include "PageTestSupport.h"
#include "ScriptedServer.h"
#include "SilentSandbox.h"
#include "account/AccountInfoDlg.h"
#include "service/ServiceTask.h"

namespace {

const char kOpenTip[] = "购买去电显号需要8元，有效期一个月，确定购买吗？";
const char kRenewTip[] = "去电显号续期将扣除8元，增加30天，确定续期吗？";

std::string Text(const QLabel* label) {
    return label->text().toStdString();
}

// A fresh sandbox with its demo account logged in (25.00 yuan, 30 direct-dial
// minutes, 30 VIP days, no caller-ID display), and the page built over it.
class AccountPageTest : public testing::Test {
protected:
    void SetUp() override {
        SandboxService::Options options;
        options.executable = QUELMI_SANDBOX_SERVICE;
        sandbox = std::make_unique<SandboxService>(options);
        std::string error;
        ASSERT_TRUE(StartLoggedIn(*sandbox, &error)) << error;
        page = std::make_unique<CAccountInfoDlg>(TestSession());
        page->show();
        // The spies are created right after show. The first fetch must still be counted, so it
        // cannot finish before they exist.
        displaySpy = std::make_unique<QSignalSpy>(page.get(), &CAccountInfoDlg::displayAvailable);
        infoSpy = std::make_unique<QSignalSpy>(page.get(), &CAccountInfoDlg::accountInfo);
        // The page fetches once by itself, after the builder could connect to it.
        ASSERT_TRUE(QTest::qWaitFor([this] { return infoSpy->count() == 1; }, 30000));
        // That first fetch emits displayAvailable once alongside accountInfo. Both spies are
        // cleared, so ExpectSignals sees only the emissions of the test's own actions.
        ASSERT_EQ(displaySpy->count(), 1);
        displaySpy->clear();
        infoSpy->clear();
    }
    // Spies go before the page they watch, and the service pointer is cleared before the sandbox
    // it talks to stops.
    void TearDown() override {
        displaySpy.reset();
        infoSpy.reset();
        page.reset();
        CQuelmiApp::Instance()->SetServerRequest(nullptr);
        if (sandbox) sandbox->Stop();
    }

    ServerRequest* Service() const { return CQuelmiApp::Instance()->serverRequest(); }
    // Runs `action` (a click that opens dialogs) with the dialogs answered.
    std::vector<SeenDialog> Answered(const std::function<void()>& action, bool acceptTips = true) {
        // At each dialog the balance label is recorded, which shows whether the page had refreshed
        // before that dialog appeared.
        DialogAnswerer answerer(acceptTips, [this] { return Text(page->BalanceLabel()); });
        action();
        // The requests run off the GUI thread; their boxes follow their answers.
        EXPECT_TRUE(QTest::qWaitFor([] { return ServiceTask::Outstanding() == 0; }, 30000));
        return answerer.seen;
    }
    // "刷新": a fetch, waited for; whether the service answered.
    bool Refetch() {
        // The spy exists before InitData, so an immediate finish is still counted.
        QSignalSpy finished(page.get(), &CAccountInfoDlg::fetchFinished);
        // A false result means no fetch was started; the test then counts it as the service not
        // answering.
        if (!page->InitData()) return false;
        EXPECT_TRUE(page->Fetching());
        if (!QTest::qWaitFor([&] { return finished.count() == 1; }, 30000)) return false;
        // The fetchFinished argument: whether the service answered.
        return finished.at(0).at(0).toBool();
    }
    void ClickLater(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    bool Shown(const QWidget* widget) const { return !widget->isHidden(); }
    std::string Autopay() {
        std::string reason;
        DisplayInfo display;
        EXPECT_EQ(Service()->SearchDisplayValidDay(reason, display), 0) << reason;
        return display.autopay;
    }
    // Counts the occurrences of " /mobile/" in the sandbox log. A log with three such requests
    // gives 3. The search resumes one past each hit, so every occurrence is counted once.
    size_t RequestCount() const {
        const std::string log = sandbox->Log();
        size_t count = 0;
        for (size_t at = log.find(" /mobile/"); at != std::string::npos; at = log.find(" /mobile/", at + 1))
            ++count;
        return count;
    }
    void ExpectSignals(bool displayActive, float balance, bool vip) {
        ASSERT_EQ(displaySpy->count(), 1);
        ASSERT_EQ(infoSpy->count(), 1);
        EXPECT_EQ(displaySpy->at(0).at(0).toBool(), displayActive);
        EXPECT_FLOAT_EQ(infoSpy->at(0).at(0).toFloat(), balance);
        EXPECT_EQ(infoSpy->at(0).at(1).toBool(), vip);
    }

    std::unique_ptr<SandboxService> sandbox;
    std::unique_ptr<CAccountInfoDlg> page;
    std::unique_ptr<QSignalSpy> displaySpy;
    std::unique_ptr<QSignalSpy> infoSpy;
};

TEST_F(AccountPageTest, DemoAccountFillsEveryFieldAndSendsItOn) {
    std::string reason;
    BalanceInfo info;
    ASSERT_EQ(Service()->SearchBalance(reason, info), 0);
    ASSERT_FALSE(info.valid_date.empty());

    EXPECT_EQ(Text(page->AccountLabel()), sandbox->DemoAccountId());
    EXPECT_EQ(Text(page->MobileLabel()), sandbox->DemoMobile());
    // The demo account's 25 yuan, with its 30 direct-dial minutes still unused.
    EXPECT_EQ(Text(page->BalanceLabel()), "25.00元(直拨30分钟)");
    EXPECT_EQ(Text(page->ValidDateLabel()), info.valid_date);
    EXPECT_EQ(Text(page->VipLabel()), "30天");
    EXPECT_EQ(Text(page->DisplayLabel()), "您当前暂未开通去电显号");
    EXPECT_TRUE(Shown(page->VipRenewButton()));
    EXPECT_FALSE(Shown(page->VipBuyButton()));
    EXPECT_TRUE(Shown(page->DisplayOpenButton()));
    EXPECT_FALSE(Shown(page->DisplayRenewButton()));
    EXPECT_FALSE(Shown(page->AutoRenewBox()));

    EXPECT_TRUE(Refetch());
    ExpectSignals(false, 25.0f, true);
}

// Buying takes 25.00 to 17.00 and 30 days of display; renewing takes 17.00 to 9.00 and 60 days.
TEST_F(AccountPageTest, BuyingAndRenewingCallerIdDisplayChargesEightYuanEach) {
    std::vector<SeenDialog> seen = Answered([this] { ClickLater(page->DisplayOpenButton()); });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].chargeTip);
    EXPECT_EQ(seen[0].title.toStdString(), "温馨提示");
    EXPECT_EQ(seen[0].text.toStdString(), kOpenTip);
    EXPECT_FALSE(seen[1].chargeTip);
    EXPECT_EQ(seen[1].title.toStdString(), "提示");
    EXPECT_EQ(seen[1].text.toStdString(), "成功开通去电显号功能");
    // The page was refreshed before the success box showed.
    EXPECT_EQ(seen[1].pageState, "17.00元(直拨30分钟)");
    EXPECT_EQ(Text(page->DisplayLabel()), "30天");
    EXPECT_TRUE(Shown(page->DisplayRenewButton()));
    EXPECT_TRUE(Shown(page->AutoRenewBox()));
    EXPECT_FALSE(Shown(page->DisplayOpenButton()));
    ExpectSignals(true, 17.0f, true);

    displaySpy->clear();
    infoSpy->clear();
    seen = Answered([this] { ClickLater(page->DisplayRenewButton()); });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text.toStdString(), kRenewTip);
    EXPECT_EQ(seen[1].text.toStdString(), "去电显号续期成功");
    EXPECT_EQ(Text(page->BalanceLabel()), "9.00元(直拨30分钟)");
    EXPECT_EQ(Text(page->DisplayLabel()), "60天");
    ExpectSignals(true, 9.0f, true);
}

TEST_F(AccountPageTest, CancelledChargeTipSendsNothing) {
    // Taken before the click, so any request sent after a cancelled tip would raise the count.
    const size_t requests = RequestCount();
    const std::vector<SeenDialog> seen = Answered([this] { ClickLater(page->DisplayOpenButton()); }, false);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text.toStdString(), kOpenTip);
    EXPECT_EQ(RequestCount(), requests);
    EXPECT_EQ(displaySpy->count(), 0);
    EXPECT_EQ(infoSpy->count(), 0);
    EXPECT_EQ(Text(page->BalanceLabel()), "25.00元(直拨30分钟)");
}

TEST_F(AccountPageTest, PurchaseRefusedForShortBalanceShowsTheServiceReason) {
    // A week-long call uses the direct-dial minutes and the whole balance.
    SandboxRequest(*sandbox, "sandbox/call_ended?account=" + sandbox->DemoAccountId() + "&seconds=604800");
    ASSERT_TRUE(Refetch());
    ASSERT_EQ(Text(page->BalanceLabel()), "0.00元(直拨0分钟)");
    displaySpy->clear();
    infoSpy->clear();

    const std::vector<SeenDialog> seen = Answered([this] { ClickLater(page->DisplayOpenButton()); });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[1].chargeTip);
    EXPECT_EQ(seen[1].title.toStdString(), "提示");
    EXPECT_EQ(seen[1].text.toStdString(), "余额不足，请先充值");
    EXPECT_EQ(Text(page->DisplayLabel()), "您当前暂未开通去电显号");
    EXPECT_TRUE(Shown(page->DisplayOpenButton()));
    EXPECT_EQ(displaySpy->count(), 0);
    EXPECT_EQ(infoSpy->count(), 0);
}

TEST_F(AccountPageTest, AutomaticRenewalSwitchesAtTheService) {
    std::string reason;
    ASSERT_EQ(Service()->ManualDisplayPay(reason), 0) << reason;
    ASSERT_TRUE(Refetch());
    QCheckBox* box = page->AutoRenewBox();
    ASSERT_TRUE(Shown(box));
    ASSERT_FALSE(box->isChecked());

    struct Step {
        bool checked;
        const char* autopay;
        const char* message;
    };
    const Step steps[] = {{true, "on", "去电显号开通自动续费"}, {false, "off", "去电显号关闭自动续费"}};
    for (const Step& step : steps) {
        const std::vector<SeenDialog> seen = Answered([this, box] { ClickLater(box); });
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].text.toStdString(), step.message);
        EXPECT_EQ(box->isChecked(), step.checked);
        EXPECT_EQ(Autopay(), step.autopay);
    }
}

TEST_F(AccountPageTest, RefusedAutomaticRenewalKeepsTheClickedStateUntilTheNextFetch) {
    std::string reason;
    ASSERT_EQ(Service()->ManualDisplayPay(reason), 0) << reason;
    ASSERT_TRUE(Refetch());
    QCheckBox* box = page->AutoRenewBox();
    ASSERT_FALSE(box->isChecked());

    // The service knows no such account and refuses.
    const std::string account = Service()->accountId;
    // The id is swapped only around the click and restored at once, so Autopay asks about the real
    // account. The unchanged "off" proves the refused switch did not reach it.
    Service()->accountId = "99999999";
    const std::vector<SeenDialog> seen = Answered([this, box] { ClickLater(box); });
    Service()->accountId = account;
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].text.isEmpty());
    EXPECT_NE(seen[0].text.toStdString(), "去电显号开通自动续费");
    // The box keeps the state the user clicked; only the refetch below puts it back to the
    // service's value.
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(Autopay(), "off");

    ASSERT_TRUE(Refetch());
    EXPECT_FALSE(box->isChecked());
}

TEST_F(AccountPageTest, RefreshAfterABilledCallShowsAndSendsTheNewBalance) {
    // 40 minutes: the 30 direct-dial minutes, then 10 at 0.10 yuan.
    SandboxRequest(*sandbox, "sandbox/call_ended?account=" + sandbox->DemoAccountId() + "&seconds=2400");
    QSignalSpy finished(page.get(), &CAccountInfoDlg::fetchFinished);
    // Calls InitData by name through the meta-object, as a connected button would, rather than
    // through Refetch.
    ASSERT_TRUE(QMetaObject::invokeMethod(page.get(), "InitData", Qt::DirectConnection));
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 30000));
    // 25.00 minus 10 minutes at 0.10 yuan gives 24.00, and all 30 direct-dial minutes are used.
    EXPECT_EQ(Text(page->BalanceLabel()), "24.00元(直拨0分钟)");
    ExpectSignals(false, 24.0f, true);
}

// A payment that fails without the service's word (no connection, an error
// page, a refusal without a reason) shows a fixed text, never an empty box.
TEST_F(AccountPageTest, PaymentFailureWithoutAReasonShowsAFixedText) {
    struct Case {
        const char* name;
        const char* answer;  // what the payment request gets; nullptr: nothing listens
        const char* text;
    };
    const Case cases[] = {
        {"no connection", nullptr, "网络连接失败，请稍后再试"},
        {"error page", kHttpErrorPage, "网络连接失败，请稍后再试"},
        {"refused without a reason", R"({"result":3,"reason":""})", "操作失败，请稍后再试"},
    };
    const std::string serviceUrl = Service()->baseUrl;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A server is started for every case, so Url() can be checked. The no-connection case
        // instead points at loopback port 9, where, per the case table, nothing listens.
        const std::string answer = c.answer != nullptr ? c.answer : "{}";
        ScriptedServer server({{std::string("/mobile/"), answer}});
        ASSERT_FALSE(server.Url().empty());
        // The original base URL is restored right after the click, before the assertions can
        // return early.
        Service()->baseUrl = c.answer != nullptr ? server.Url() : "http://127.0.0.1:9/";
        const std::vector<SeenDialog> seen = Answered([this] { ClickLater(page->DisplayOpenButton()); });
        Service()->baseUrl = serviceUrl;
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[1].title.toStdString(), "提示");
        EXPECT_EQ(seen[1].text.toStdString(), c.text);
        EXPECT_TRUE(Shown(page->DisplayOpenButton()));
    }
}

TEST_F(AccountPageTest, FailedFetchKeepsThePageAndSendsNothing) {
    // The call billed after this line changes the balance at the service. The unchanged 25.00
    // label therefore shows that the failed fetch left the page as it was.
    Service()->loggedIn = false;
    SandboxRequest(*sandbox, "sandbox/call_ended?account=" + sandbox->DemoAccountId() + "&seconds=2400");
    EXPECT_FALSE(Refetch());
    EXPECT_EQ(Text(page->BalanceLabel()), "25.00元(直拨30分钟)");
    EXPECT_EQ(Text(page->VipLabel()), "30天");
    EXPECT_EQ(displaySpy->count(), 0);
    EXPECT_EQ(infoSpy->count(), 0);
}

TEST_F(AccountPageTest, LapsedVipOffersPurchaseThroughTheRechargePage) {
    // Thirty-one days passes the demo account's 30 VIP days.
    SandboxRequest(*sandbox, "sandbox/advance_clock?days=31");
    ASSERT_TRUE(Refetch());
    EXPECT_EQ(Text(page->VipLabel()), "您当前不是VIP");
    EXPECT_TRUE(Shown(page->VipBuyButton()));
    EXPECT_FALSE(Shown(page->VipRenewButton()));
    EXPECT_FALSE(infoSpy->at(0).at(1).toBool());

    BrowserRecorder browser;
    const std::vector<SeenDialog> seen = Answered([this] { ClickLater(page->VipBuyButton()); });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text.toStdString(), "购买100元以上套餐，即可免费获赠一年VIP，去充值吗？");
    ASSERT_EQ(browser.opened.size(), 1u);
    EXPECT_EQ(browser.opened[0].toString().toStdString(), AppConfig::Get().rechargeUrl);
}

TEST_F(AccountPageTest, RechargeAndVipRenewalOpenTheRechargePageWithoutATip) {
    // A fresh recorder for each button, so each click must open the recharge page exactly once.
    for (CColorButton* button : {page->RechargeButton(), page->VipRenewButton()}) {
        BrowserRecorder browser;
        const std::vector<SeenDialog> seen = Answered([this, button] { ClickLater(button); });
        EXPECT_TRUE(seen.empty());
        ASSERT_EQ(browser.opened.size(), 1u);
        EXPECT_EQ(browser.opened[0].toString().toStdString(), AppConfig::Get().rechargeUrl);
    }
}

// The service stops answering: "刷新" waits off the GUI thread, a second one
// follows the first, and closing the page drops the answer without waiting.
TEST_F(AccountPageTest, FetchOnASilentServiceLeavesThePageFreeAndDiesWithIt) {
    SilentSandbox silent(*sandbox);
    ASSERT_TRUE(silent.On());
    ASSERT_TRUE(page->InitData());
    ASSERT_TRUE(page->InitData());  // follows the one that is out
    EXPECT_TRUE(page->Fetching());
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.Held() == 1; }, 30000));
    // Only one task is outstanding although InitData ran twice, because the second fetch waits
    // behind the first.
    EXPECT_EQ(ServiceTask::Outstanding(), 1);
    EXPECT_EQ(infoSpy->count(), 0);

    displaySpy.reset();
    infoSpy.reset();
    page.reset();  // closed while the service is silent
    // Destroying the page drops the outstanding answer at once, without waiting for the silent
    // service.
    EXPECT_EQ(ServiceTask::Outstanding(), 0);
    ASSERT_TRUE(silent.Release());
    ASSERT_TRUE(QTest::qWaitFor([] { return ServiceTask::Running() == 0; }, 30000));
    // Delivers any queued answer from the released request, which must not make the task
    // outstanding again.
    QCoreApplication::processEvents();
    EXPECT_EQ(ServiceTask::Outstanding(), 0);
}

}  // namespace
