// A service that stops answering never holds the GUI thread: the engine goes on
// working during a call while the account page's fetch waits, and the INVITE
// never waits for a number's location.
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <cstdio>

#include "CallsTestSupport.h"
#include "LoggedIn.h"
#include "SilentSandbox.h"
#include "SoundServer.h"
#include "account/AccountInfoDlg.h"
#include "app/QuelmiApp.h"
#include "calls/DialDlg.h"
#include "calls/DialingDlg.h"
#include "controls/ColorButton.h"
#include "controls/GdipButton.h"
#include "controls/StaticEx.h"
#include "service/ServiceTask.h"
#include "telephony/PjsuaApp.h"

namespace {

class SilentServiceTest : public CallsTest {
protected:
    void SetUp() override {
        CallsTest::SetUp();
        QUELMI_REQUIRE_COMPONENT(network != nullptr, "Kamailio");
        QUELMI_REQUIRE_SOUND_SERVER();
        UseEngine(false, true);
        CQuelmiApp* app = CQuelmiApp::Instance();
        app->serverRequest()->SetAccount(app->session().accountId(),
                                         app->session().password());  // the account page fetches
    }
    void TearDown() override {
        // No late answer may reach the next test's folders.
        EXPECT_TRUE(WaitUntil([] { return ServiceTask::Running() == 0 && ServiceTask::Outstanding() == 0; },
                              kWaitMs));
        CallsTest::TearDown();
    }

    // Dials `number` on the pad; the call window, once the far end has answered.
    CDialingDlg* Answered(CDialDlg& pad, const QString& number) {
        pad.ClearEntry();
        for (QChar ch : number) QTest::mouseClick(pad.Key(ch.digitValue()), Qt::LeftButton);
        QTest::mouseClick(pad.CallButton(), Qt::LeftButton);
        CDialingDlg* window = pad.CallWindow();
        if (window == nullptr) return nullptr;
        if (!WaitUntil([&] { return window->StatusLine()->text() == QStringLiteral("正在通话..."); },
                       kWaitMs))
            return nullptr;
        return window;
    }
};

// "刷新" (the account page's fetch) waits on a silent service during an answered
// call; meanwhile the call is ended from either side. The engine handles the
// hang-up and answers the far end's BYE while the fetch is still held.
TEST_F(SilentServiceTest, CallEndsFromEitherSideWhileTheFetchWaits) {
    struct Case {
        const char* name;
        bool farEnd;
    };
    const Case cases[] = {{"挂断 pressed", false}, {"BYE from the far end", true}};
    CDialDlg pad{TestSession()};
    pad.show();
    CAccountInfoDlg page{TestSession()};
    ASSERT_TRUE(WaitUntil([&] { return !page.Fetching(); }, kWaitMs));  // its first fetch
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDialingDlg* window = Answered(pad, QStringLiteral("13800138000"));
        ASSERT_NE(window, nullptr);
        QSignalSpy fetched(&page, &CAccountInfoDlg::fetchFinished);
        {
            SilentSandbox silent(*sandbox);
            ASSERT_TRUE(silent.On());
            ASSERT_TRUE(page.InitData());
            ASSERT_TRUE(WaitUntil([&] { return silent.Held() == 1; }, kWaitMs));

            QElapsedTimer clock;
            clock.start();
            if (c.farEnd)
                network->GatewayCommand("hangup");
            else
                QTest::mouseClick(window->HangupButton(), Qt::LeftButton);
            ASSERT_TRUE(WaitUntil([&] { return window->StatusLine()->text() == QStringLiteral("通话结束"); },
                                  kWaitMs));
            // Shown, never asserted: the time depends on the machine's load.
            std::printf("%s: call ended after %lld ms while the fetch was held\n", c.name,
                        static_cast<long long>(clock.elapsed()));
            // The far end saw the call end normally: its BYE was answered, or ours arrived.
            EXPECT_NE(network->WaitForGatewayLine({"ENDED", "answered=1"}, kWaitMs), "");
            // All of that happened while the fetch was still out.
            EXPECT_TRUE(page.Fetching());
            EXPECT_EQ(fetched.count(), 0);
            EXPECT_EQ(silent.Held(), 1);
        }
        ASSERT_TRUE(WaitUntil([&] { return fetched.count() == 1; }, kWaitMs));
        EXPECT_TRUE(fetched.at(0).at(0).toBool());
        ASSERT_TRUE(WaitUntil([&] { return !pad.InCall(); }, kWaitMs));
    }
}

// A mobile number's location comes from a silent service: the INVITE reaches the
// network at once, and the location fills in the window and the history row
// when it arrives, also after the call window has gone.
TEST_F(SilentServiceTest, InviteGoesOutBeforeTheLocationAnswers) {
    struct Case {
        const char* name;
        bool windowGone;  // the location answers after the call and its window ended
    };
    const Case cases[] = {{"answer during the call", false}, {"answer after the window went", true}};
    CDialDlg pad{TestSession()};
    pad.show();
    QSignalSpy history(&pad, &CDialDlg::historyChanged);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CQuelmiApp::Instance()->session().contactDb().Exec("delete from history");
        history.clear();
        SilentSandbox silent(*sandbox);
        ASSERT_TRUE(silent.On());
        CDialingDlg* window = Answered(pad, QStringLiteral("13800138000"));
        ASSERT_NE(window, nullptr);
        EXPECT_NE(network->WaitForGatewayLine({"INCOMING", "013800138000"}, kWaitMs), "");
        EXPECT_EQ(silent.Held(), 1);  // the location request is still waiting
        EXPECT_EQ(window->CityLine()->text(), QString());
        EXPECT_EQ(window->NameLine()->text(), QStringLiteral("13800138000"));

        if (!c.windowGone) {
            ASSERT_TRUE(silent.Release());
            ASSERT_TRUE(
                WaitUntil([&] { return window->CityLine()->text() == QStringLiteral("北京"); }, kWaitMs));
        }
        QTest::mouseClick(window->HangupButton(), Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return !pad.InCall() && pad.CallWindow() == nullptr; }, kWaitMs));
        ASSERT_EQ(HistoryRows().size(), 1u);
        if (c.windowGone) {
            EXPECT_EQ(HistoryRows()[0].rfind("13800138000|||", 0), 0u) << HistoryRows()[0];
            ASSERT_TRUE(silent.Release());
        }
        ASSERT_TRUE(WaitUntil([&] { return HistoryRows()[0].rfind("13800138000||北京|", 0) == 0; }, kWaitMs))
            << HistoryRows()[0];
        EXPECT_EQ(history.count(), c.windowGone ? 2 : 1);
    }
}

}  // namespace
