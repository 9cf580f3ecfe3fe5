// The first real call: log in through the login window, call a mobile number on
// the dial pad, hang up, and see the history row and the billed balance.
#include <sqlite3.h>

#include <QSignalSpy>
#include <QTest>
#include <algorithm>

#include "JourneyTest.h"
#include "account/AccountInfoDlg.h"
#include "app/QuelmiApp.h"
#include "calls/DialDlg.h"
#include "calls/DialingDlg.h"
#include "controls/ColorButton.h"
#include "controls/GdipButton.h"
#include "controls/StaticEx.h"
#include "main/QuelmiDlg.h"
#include "service/HttpClient.h"
#include "telephony/PjsuaApp.h"

namespace {

// Rows of the history table as "number|city|duration".
std::vector<std::string> HistoryRows() {
    std::vector<std::string> rows;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(CQuelmiApp::Instance()->session().contactDb().Handle(),
                           "select number, city, duration from history order by id", -1, &st,
                           nullptr) != SQLITE_OK)
        return rows;
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::string row;
        for (int c = 0; c < 3; ++c) {
            const unsigned char* text = sqlite3_column_text(st, c);
            row +=
                (c > 0 ? "|" : "") + std::string(text != nullptr ? reinterpret_cast<const char*>(text) : "");
        }
        rows.push_back(row);
    }
    sqlite3_finalize(st);
    return rows;
}

}  // namespace

TEST_F(JourneyTest, LogInCallHangUpAndTheHeaderShowsTheBilledBalance) {
    const std::string id = sandbox->DemoAccountId();
    // Use up the demo account's direct-call minutes, so that the call is billed in yuan.
    ASSERT_NE(HttpClient().Post(sandbox->BaseUrl() + "sandbox/call_ended?account=" + id + "&seconds=3600"),
              "");
    const double before = ServiceBalance(id, sandbox->DemoPassword());
    ASSERT_GT(before, 1.0);

    ASSERT_TRUE(LogIn(QString::fromStdString(sandbox->DemoMobile()),
                      QString::fromStdString(sandbox->DemoPassword())));
    CQuelmiApp* app = CQuelmiApp::Instance();
    ASSERT_TRUE(WaitUntil([&] { return app->pjsuaApp()->RegistrationStatus() == 200; }));

    std::unique_ptr<CQuelmiDlg> main = OpenMainWindow();
    // The account page's first fetch reaches the header once.
    ASSERT_TRUE(WaitUntil([&] { return main->BalanceLabel()->text() != QStringLiteral("余额"); }));
    EXPECT_EQ(main->BalanceLabel()->text(), QString::asprintf("%0.2f", before));

    CDialDlg* pad = main->DialPad();
    const QString number = QStringLiteral("13800138000");
    for (QChar ch : number) QTest::mouseClick(pad->Key(ch.digitValue()), Qt::LeftButton);
    ASSERT_EQ(pad->EntryText(), number);
    QTest::mouseClick(pad->CallButton(), Qt::LeftButton);
    CDialingDlg* window = pad->CallWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(
        network->WaitForGatewayLine({"INCOMING", "to=0" + number.toStdString()}, kWidgetWaitMs).empty());
    ASSERT_TRUE(WaitUntil([&] { return window->StatusLine()->text() == QStringLiteral("正在通话..."); }));
    ASSERT_TRUE(WaitUntil([&] { return window->Seconds() >= 2; }));
    EXPECT_TRUE(window->DurationLine()->isVisible());
    EXPECT_TRUE(window->DurationLine()->text().startsWith(QStringLiteral("通话时长：00:00:0")))
        << window->DurationLine()->text().toStdString();

    QSignalSpy refresh(main->AccountPage(), &CAccountInfoDlg::accountInfo);
    QTest::mouseClick(window->HangupButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return window->StatusLine()->text() == QStringLiteral("通话结束"); }));
    // The answered call asked the account page for the new balance.
    ASSERT_TRUE(WaitUntil([&] { return refresh.count() >= 1; }));
    ASSERT_TRUE(WaitUntil([&] { return pad->CallWindow() == nullptr && !pad->InCall(); }));

    const std::vector<std::string> rows = HistoryRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].rfind("13800138000|北京|00:00:0", 0), 0u) << rows[0];
    EXPECT_NE(rows[0], "13800138000|北京|00:00:00");

    // The gateway bills the call at the service: one started minute at 0.10 yuan.
    EXPECT_FALSE(network->WaitForGatewayLine({"REPORT"}, kWidgetWaitMs).empty());
    ASSERT_TRUE(WaitUntil([&] { return ServiceBalance(id, sandbox->DemoPassword()) < before; }));
    const double after = ServiceBalance(id, sandbox->DemoPassword());
    EXPECT_NEAR(before - after, 0.10, 0.001);
    // The header shows it, after the page's own refresh or, when the bill arrived
    // later than that, after "刷新".
    if (main->BalanceLabel()->text() != QString::asprintf("%0.2f", after))
        QTest::mouseClick(main->RefreshButton(), Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] { return main->BalanceLabel()->text() == QString::asprintf("%0.2f", after); }))
        << main->BalanceLabel()->text().toStdString();
    EXPECT_FLOAT_EQ(main->Balance(), static_cast<float>(after));
    // The only log record is the one every ended call leaves: the SIP reason.
    const std::string log = LogText();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("文件名：DialingDlg"), std::string::npos) << log;
    EXPECT_NE(log.find("出错原因：Normal call clearing"), std::string::npos) << log;
}
