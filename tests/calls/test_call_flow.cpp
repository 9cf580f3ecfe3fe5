#include <algorithm>

#include <QApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "CallsTestSupport.h"
#include "LoggedIn.h"
#include "SoundServer.h"
#include "app/QuelmiApp.h"
#include "calls/CallQualityIndicator.h"
#include "calls/DialDlg.h"
#include "calls/DialingDlg.h"
#include "calls/DlgMicrophone.h"
#include "contactfile/ContactFile.h"
#include "contacts/ContactDlg.h"
#include "contacts/ImportContactDlg.h"
#include "controls/ColorButton.h"
#include "controls/GdipButton.h"
#include "controls/StaticEx.h"
#include "main/MainContactDlg.h"
#include "shared/AccountRegistration.h"
#include "shared/ContactEvents.h"
#include "sqlite/SqliteDB.h"
#include "telephony/PjsuaApp.h"

namespace {

class CallFlowTest : public CallsTest {
protected:
    void SetUp() override {
        CallsTest::SetUp();
        QUELMI_REQUIRE_COMPONENT(network != nullptr, "Kamailio");
        // The calls, their key tones and hang-ups go through the private sound server.
        QUELMI_REQUIRE_SOUND_SERVER();
        UseEngine(false, true);
        ASSERT_TRUE(CQuelmiApp::Instance()->pjsuaApp()->HasDefaultAudioDevices());
    }
};

// Dials on the pad, waits for the answer and a running duration, hangs up.
void AnsweredCall(CDialDlg& pad, const QString& number) {
    pad.ClearEntry();
    for (QChar ch : number) QTest::mouseClick(pad.Key(ch.digitValue()), Qt::LeftButton);
    ASSERT_EQ(pad.EntryText(), number);
    QTest::mouseClick(pad.CallButton(), Qt::LeftButton);
    ASSERT_TRUE(pad.InCall());
    CDialingDlg* window = pad.CallWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(pad.CallButton()->isEnabled());
    EXPECT_EQ(window->NameLine()->text(), number);
    ASSERT_TRUE(WaitUntil([&] { return window->StatusLine()->text() == QStringLiteral("正在通话..."); }));
    EXPECT_TRUE(window->DurationLine()->isVisible());
    ASSERT_TRUE(WaitUntil([&] { return window->Seconds() >= 1; }));
    EXPECT_NE(window->DurationLine()->text(), QStringLiteral("通话时长：00:00:00"));
    QTest::mouseClick(window->HangupButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return window->StatusLine()->text() == QStringLiteral("通话结束"); }));
    EXPECT_EQ(window->FailureLine()->text(), QStringLiteral("挂断电话，通话结束"));
    // Two seconds later the pad removes the window and is idle again.
    ASSERT_TRUE(WaitUntil([&] { return !pad.InCall() && pad.CallWindow() == nullptr; }));
    EXPECT_TRUE(pad.CallButton()->isEnabled());
}

TEST_F(CallFlowTest, AnsweredCallsWriteAndUpdateOneHistoryRow) {
    CDialDlg pad{TestSession()};
    pad.show();
    QSignalSpy account(&pad, &CDialDlg::accountInfoRequested);
    QSignalSpy history(&pad, &CDialDlg::historyChanged);
    AnsweredCall(pad, "13800138000");
    EXPECT_EQ(account.count(), 1);
    EXPECT_EQ(history.count(), 1);
    std::vector<std::string> rows = HistoryRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].rfind("13800138000||北京|00:00:", 0), 0u) << rows[0];
    EXPECT_NE(rows[0], "13800138000||北京|00:00:00");

    AnsweredCall(pad, "13800138000");
    rows = HistoryRows();
    EXPECT_EQ(rows.size(), 1u);
    EXPECT_EQ(history.count(), 2);
    EXPECT_NE(network->WaitForGatewayLine({"013800138000"}, kWaitMs), "");
}

// A far end that answers with 200 at once, without 180/183 first: the answered call is in the history.
TEST_F(CallFlowTest, ACallAnsweredWithoutRingingIsInTheHistory) {
    struct Ringing {  // the shared gateway rings again whatever happens below
        SipNetwork& network;
        ~Ringing() {
            network.GatewayCommand("ringing on");
            network.WaitForGatewayLine({"RINGING on"}, kWaitMs);
        }
    } ringing{*network};
    network->GatewayCommand("ringing off");
    ASSERT_NE(network->WaitForGatewayLine({"RINGING off"}, kWaitMs), "");
    std::vector<int> states;
    QObject context;
    QObject::connect(CQuelmiApp::Instance()->pjsuaApp(), &PjsuaApp::callState, &context,
                     [&states](const CallInfo& info) { states.push_back(int(info.state)); });
    CDialDlg pad{TestSession()};
    pad.show();
    AnsweredCall(pad, "13800138000");
    EXPECT_NE(network->WaitForGatewayLine({"INCOMING", "to=013800138000"}, kWaitMs), "");
    // The gateway's lines of this number are taken, so that the next test finds only its own.
    for (int i = 0; i < 10 && !network->WaitForGatewayLine({"INCOMING", "to=013800138000"}, 500).empty();
         ++i) {
    }
    EXPECT_EQ(std::count(states.begin(), states.end(), int(CallStateCode::kEarly)), 0);
    EXPECT_EQ(std::count(states.begin(), states.end(), int(CallStateCode::kConfirmed)), 1);
    const std::vector<std::string> rows = HistoryRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].rfind("13800138000||北京|00:00:", 0), 0u) << rows[0];
}

// An address-book import stands in front of no window: "挂断" ends the call
// while the import runs.
TEST_F(CallFlowTest, HangUpWorksDuringAnImport) {
    std::vector<ContactCard> cards;
    for (int i = 0; i < 5000; ++i)
        cards.push_back({"联系人" + std::to_string(i), {"131" + std::to_string(10000000 + i)}});
    const QString file = dir.path() + QStringLiteral("/big.vcf");
    std::string error;
    ASSERT_TRUE(
        ContactFile::Write(QFile::encodeName(file).toStdString(), cards, ContactFileFormat::VCard, error))
        << error;
    const auto shownDialog = [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<CImportContactDlg*>(widget);
            if (dialog != nullptr && dialog->isVisible()) return dialog;
        }
        return static_cast<CImportContactDlg*>(nullptr);
    };

    CDialDlg pad{TestSession()};
    pad.show();
    CMainContactDlg contacts{TestSession()};
    contacts.show();
    ASSERT_EQ(pad.PlaceCall("13800138000"), 0);
    QPointer<CDialingDlg> window = pad.CallWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return window->StatusLine()->text() == QStringLiteral("正在通话..."); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    // Whatever loop the dialog runs in, the import starts and 挂断 is pressed from a
    // timer, as the window system delivers a click (so that a modal window would
    // hold it back); a dialog that holds the program in its own loop is closed once
    // its import is over.
    bool importing = false;
    QTimer::singleShot(0, [&] {
        CImportContactDlg* dialog = shownDialog();
        if (dialog == nullptr) return;
        dialog->ImportFile(file);
        importing = dialog->Busy();
        QWidget* hangup = window->HangupButton();
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                          hangup->mapTo(window.data(), hangup->rect().center()));
    });
    QTimer closer;
    closer.setInterval(100);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* modal = qobject_cast<CImportContactDlg*>(QApplication::activeModalWidget());
        if (modal != nullptr && !modal->Busy()) modal->close();
    });
    closer.start();
    emit contacts.Contacts()->importContactsRequested();

    const bool ended =
        WaitUntil([&] { return !window || window->StatusLine()->text() == QStringLiteral("通话结束"); });
    EXPECT_TRUE(importing);
    EXPECT_TRUE(ended) << "挂断 did not reach the call during the import";
    if (ended && window) {
        EXPECT_EQ(window->FailureLine()->text(), QStringLiteral("挂断电话，通话结束"));
    } else if (window) {
        QTest::mouseClick(window->HangupButton(), Qt::LeftButton);
    }
    ASSERT_TRUE(WaitUntil([&] { return !pad.InCall() && pad.CallWindow() == nullptr; }));
    // The import itself runs to its end.
    ASSERT_TRUE(WaitUntil([&] { return shownDialog() == nullptr || !shownDialog()->Busy(); }));
    if (CImportContactDlg* dialog = shownDialog()) {
        EXPECT_EQ(dialog->ResultLabel()->text(),
                  QStringLiteral("导入完成：新增 5000 个联系人，合并 0 个，跳过 0 个。"));
        dialog->close();
    }
}

TEST_F(CallFlowTest, DisplaySwitchChangesTheNameTheGatewaySees) {
    CQuelmiApp* app = CQuelmiApp::Instance();
    CDialDlg pad{TestSession()};
    pad.show();
    pad.SetDisplayAvailable(true);
    {
        MessageWatcher yes;
        QTest::mouseClick(pad.SwitchOnButton(), Qt::LeftButton);
        ASSERT_EQ(yes.texts.size(), 1u);
    }
    ASSERT_TRUE(WaitUntil([&] { return app->pjsuaApp()->RegistrationStatus() == 200; }));
    ASSERT_EQ(pad.PlaceCall("13800138000"), 0);
    const std::string line =
        network->WaitForGatewayLine({"INCOMING", "to=013800138000", app->session().mobile()}, kWaitMs);
    EXPECT_NE(line, "");
    EXPECT_EQ(line.find("anonymous"), std::string::npos) << line;
    CDialingDlg* window = pad.CallWindow();
    ASSERT_NE(window, nullptr);
    QTest::mouseClick(window->HangupButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return !pad.InCall() && pad.CallWindow() == nullptr; }));
}

TEST_F(CallFlowTest, AnsweredCallShowsTheEngineQualityAndANoticeWhenItStaysPoor) {
    CDialDlg pad{TestSession()};
    pad.show();
    ASSERT_EQ(pad.PlaceCall("13800138000"), 0);
    CDialingDlg* window = pad.CallWindow();
    ASSERT_NE(window, nullptr);
    CallQualityIndicator* indicator = window->QualityIndicator();
    EXPECT_FALSE(indicator->isVisible());
    ASSERT_TRUE(WaitUntil([&] { return window->StatusLine()->text() == QStringLiteral("正在通话..."); }));
    // The engine's figure comes once the streams have run a little.
    ASSERT_TRUE(WaitUntil([&] { return indicator->isVisible(); }));
    EXPECT_GE(indicator->Rating(), 0.0f);
    EXPECT_LE(indicator->Rating(), 5.0f);
    EXPECT_GE(indicator->Bars(), 1);
    EXPECT_FALSE(window->QualityNotice()->isVisible());

    // A call that stays poor brings the notice with its loss figure; the next good
    // readings take it away again.
    for (int i = 0; i < CallQualityWatch::kPoorReadings; ++i) window->OnQualitySample({1.4f, 12.0f});
    EXPECT_TRUE(window->QualityNotice()->isVisible());
    EXPECT_EQ(window->QualityNotice()->text(), QStringLiteral("网络较差（丢包 12%）"));
    EXPECT_EQ(indicator->Bars(), 1);

    QTest::mouseClick(window->HangupButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return window->StatusLine()->text() == QStringLiteral("通话结束"); }));
    EXPECT_FALSE(indicator->isVisible());
    EXPECT_FALSE(window->QualityNotice()->isVisible());
    ASSERT_TRUE(WaitUntil([&] { return !pad.InCall() && pad.CallWindow() == nullptr; }));
}

TEST_F(CallFlowTest, ACallIsKeptThroughANetworkLossAndSaysSo) {
    PjsuaApp* engine = CQuelmiApp::Instance()->pjsuaApp();
    CDialDlg pad{TestSession()};
    pad.show();
    ASSERT_EQ(pad.PlaceCall("13800138000"), 0);
    CDialingDlg* window = pad.CallWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return window->StatusLine()->text() == QStringLiteral("正在通话..."); }));

    // The SIP server goes away with the network and comes back with it; the
    // call's media does not pass through it.
    network->StopRegistrar();
    engine->SetNetworkReachable(false);
    EXPECT_TRUE(window->QualityNotice()->isVisible());
    EXPECT_EQ(window->QualityNotice()->text(), CDialingDlg::NetworkLostText());
    // A few seconds without the network: the call is still there.
    const int before = window->Seconds();
    ASSERT_TRUE(WaitUntil([&] { return window->Seconds() >= before + 3; }));
    EXPECT_EQ(window->StatusLine()->text(), QStringLiteral("正在通话..."));
    EXPECT_TRUE(window->QualityNotice()->isVisible());

    std::string error;
    ASSERT_TRUE(network->RestartRegistrar(&error, false)) << error;
    engine->SetNetworkReachable(true);
    EXPECT_FALSE(window->QualityNotice()->isVisible());
    ASSERT_TRUE(WaitUntil([&] { return engine->RegistrationStatus() == 200; }));
    QTest::mouseClick(window->HangupButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return window->StatusLine()->text() == QStringLiteral("通话结束"); }));
    EXPECT_EQ(window->FailureLine()->text(), QStringLiteral("挂断电话，通话结束"));
    ASSERT_TRUE(WaitUntil([&] { return !pad.InCall() && pad.CallWindow() == nullptr; }));
    EXPECT_EQ(HistoryRows().size(), 1u);
    // The far end saw the hang-up: its BYE went through the server that came back.
    EXPECT_NE(network->WaitForGatewayLine({"ENDED", "answered=1"}, kWaitMs), "");
}

// The SIP server goes away and comes back while the network is lost and found:
// the engine registers again as soon as it is told, not at its next refresh
// minutes later, and the next call connects.
TEST_F(CallFlowTest, RegistersAgainAtOnceWhenTheNetworkComesBack) {
    CQuelmiApp* app = CQuelmiApp::Instance();
    PjsuaApp* engine = app->pjsuaApp();
    ASSERT_EQ(engine->RegistrationStatus(), 200);
    // Only a registration after the server's return counts: take the earlier ones.
    const std::vector<std::string> saved = {"REGISTER-SAVED", engine->SipUser(), "contacts=1"};
    size_t earlier = network->RegistrarLines().size();
    while (earlier-- > 0 && !network->WaitForRegistrarLine(saved, 0).empty()) continue;
    network->StopRegistrar();
    engine->SetNetworkReachable(false);
    EXPECT_NE(engine->RegistrationStatus(), 200);
    std::string error;
    ASSERT_TRUE(network->RestartRegistrar(&error)) << error;

    engine->SetNetworkReachable(true);
    EXPECT_NE(network->WaitForRegistrarLine(saved, kWaitMs), "");
    ASSERT_TRUE(WaitUntil([&] { return engine->RegistrationStatus() == 200; }));

    CDialDlg pad{TestSession()};
    pad.show();
    AnsweredCall(pad, "13800138000");
}

// The SIP server refuses the account when the caller-ID switch registers it
// again: the user is told, the engine stays up, and once a later switch
// registers, calls connect without a restart.
TEST_F(CallFlowTest, RefusedReregistrationIsToldAndALaterOneMakesCallsWork) {
    CQuelmiApp* app = CQuelmiApp::Instance();
    PjsuaApp* engine = app->pjsuaApp();
    CDialDlg pad{TestSession()};
    pad.show();
    pad.SetDisplayAvailable(true);
    ASSERT_TRUE(SetNetworkPassword("Refused-2b"));
    {
        MessageWatcher yes;
        QTest::mouseClick(pad.SwitchOnButton(), Qt::LeftButton);
        const bool told = WaitUntil([&] { return yes.texts.size() == 2; });
        EXPECT_TRUE(SetNetworkPassword(sandbox->DemoPassword()));  // for the tests that follow, too
        ASSERT_TRUE(told);
        EXPECT_EQ(yes.texts[0], QStringLiteral("是否开启去电显号功能？"));
        EXPECT_EQ(yes.texts[1], AccountRegistration::FailureText(401));
    }
    EXPECT_TRUE(engine->IsRunning());
    EXPECT_EQ(engine->RegistrationStatus(), 401);
    {
        MessageWatcher yes;
        QTest::mouseClick(pad.SwitchOffButton(), Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return !pad.Registration()->Waiting(); }));
        EXPECT_EQ(yes.texts.size(), 1u);  // the question only
    }
    EXPECT_EQ(engine->RegistrationStatus(), 200);
    AnsweredCall(pad, "13800138000");
}

// A page (contacts, history) asks for a call while one is in progress, through
// ContactEvents as the main window wires it: the user is asked; "否" keeps the
// call, "是" ends it (recorded as every ended call) and places the new one.
TEST_F(CallFlowTest, CallFromAPageDuringACallAsksFirst) {
    CDialDlg pad{TestSession()};
    pad.show();
    QObject::connect(ContactEvents::Instance(), &ContactEvents::callRequested, &pad, &CDialDlg::PlaceCall);
    QSignalSpy account(&pad, &CDialDlg::accountInfoRequested);
    ASSERT_EQ(pad.PlaceCall("13800138000"), 0);
    CDialingDlg* first = pad.CallWindow();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return first->Seconds() >= 1; }));
    const QString question = QStringLiteral("当前正在通话，是否挂断并呼叫13507550000？");
    {
        MessageWatcher no(true);
        ContactEvents::RequestCall("13507550000");
        ASSERT_EQ(no.texts.size(), 1u);
        EXPECT_EQ(no.texts[0], question);
    }
    EXPECT_EQ(pad.CallWindow(), first);
    EXPECT_EQ(first->StatusLine()->text(), QStringLiteral("正在通话..."));
    EXPECT_TRUE(HistoryRows().empty());
    {
        MessageWatcher yes;
        ContactEvents::RequestCall("13507550000");
        ASSERT_EQ(yes.texts.size(), 1u);
        EXPECT_EQ(yes.texts[0], question);
    }
    CDialingDlg* second = pad.CallWindow();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_TRUE(pad.InCall());
    // The first call ends with its history row and balance reload; the second goes out and connects.
    ASSERT_TRUE(WaitUntil([&] { return HistoryRows().size() == 1; }));
    const std::string row = HistoryRows()[0];
    EXPECT_EQ(row.rfind("13800138000||北京|00:00:", 0), 0u) << row;
    EXPECT_NE(row, "13800138000||北京|00:00:00");
    EXPECT_EQ(account.count(), 1);
    EXPECT_NE(network->WaitForGatewayLine({"INCOMING", "to=013507550000"}, kWaitMs), "");
    ASSERT_TRUE(WaitUntil([&] { return second->StatusLine()->text() == QStringLiteral("正在通话..."); }));
    QTest::mouseClick(second->HangupButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return !pad.InCall() && pad.CallWindow() == nullptr; }));
    EXPECT_EQ(HistoryRows().size(), 2u);
}

// The speaker muted in one call: the next call plays at the kept level, unmuted.
TEST_F(CallFlowTest, SpeakerMuteEndsWithItsCall) {
    PjsuaApp* engine = CQuelmiApp::Instance()->pjsuaApp();
    engine->PjsuaSetSpeakerLevel(0.5f);
    CDialDlg pad{TestSession()};
    pad.show();
    for (int call = 0; call < 2; ++call) {
        ASSERT_EQ(pad.PlaceCall("13800138000"), 0);
        CDialingDlg* window = pad.CallWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return window->StatusLine()->text() == QStringLiteral("正在通话..."); }));
        EXPECT_FALSE(window->SpeakerMuted());
        EXPECT_FALSE(engine->SpeakerMuted());
        EXPECT_EQ(window->SpeakerPopup()->Level(), 50);
        QTest::mouseClick(window->SpeakerButton(), Qt::LeftButton);
        EXPECT_TRUE(window->SpeakerMuted());
        EXPECT_TRUE(engine->SpeakerMuted());
        EXPECT_FLOAT_EQ(engine->SpeakerLevel(), 0.5f);
        QTest::mouseClick(window->HangupButton(), Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return !pad.InCall() && pad.CallWindow() == nullptr; }));
        EXPECT_FALSE(engine->SpeakerMuted());
        EXPECT_FLOAT_EQ(engine->SpeakerLevel(), 0.5f);
    }
}

// A call that could not record itself says so in its window, under the end's texts.
TEST_F(CallsTest, WindowShowsAHistoryRowThatWasNotWritten) {
    SqliteDB closed;  // no address book: the history write fails
    CDialingDlg window(new Call(nullptr, closed, nullptr));
    window.SetCallNumber(QStringLiteral("13800000009"));
    CallInfo info;
    info.id = 4;
    for (int state : {CallStateCode::kCalling, CallStateCode::kEarly, CallStateCode::kDisconnected}) {
        info.state = state;
        info.last_status = state == CallStateCode::kDisconnected ? 487 : 0;
        window.OnCallState(info);
    }
    EXPECT_EQ(window.StatusLine()->text(), QStringLiteral("通话结束"));
    EXPECT_EQ(window.FailureLine()->text(), QStringLiteral("挂断电话，通话结束"));
    EXPECT_TRUE(window.QualityNotice()->isVisibleTo(&window));
    EXPECT_EQ(window.QualityNotice()->text(), CDialingDlg::HistoryFailedText());
    EXPECT_TRUE(window.CallEnded());
}

struct ReservedCase {
    const char* number;
    QString failure;
};

class ReservedNumbers : public CallFlowTest, public ::testing::WithParamInterface<ReservedCase> {};

TEST_P(ReservedNumbers, ShowTheirFailureText) {
    const ReservedCase& c = GetParam();
    CDialDlg pad{TestSession()};
    pad.show();
    ASSERT_EQ(pad.PlaceCall(QString::fromLatin1(c.number)), 0);
    CDialingDlg* window = pad.CallWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return window->FailureLine()->isVisible(); }));
    EXPECT_EQ(window->StatusLine()->text(), QStringLiteral("呼叫结束"));
    EXPECT_EQ(window->FailureLine()->text(), c.failure);
    EXPECT_FALSE(window->DurationLine()->isVisible());
    ASSERT_TRUE(WaitUntil([&] { return !pad.InCall() && pad.CallWindow() == nullptr; }));
    EXPECT_TRUE(HistoryRows().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, ReservedNumbers,
                         ::testing::Values(ReservedCase{"13800130404", QStringLiteral("号码不存在")},
                                           ReservedCase{"13800130480", QStringLiteral("服务暂时不可用")},
                                           ReservedCase{"13800130486",
                                                        QStringLiteral("系统繁忙，请稍后再拨")},
                                           ReservedCase{"13800130500", QStringLiteral("对方无人接听")},
                                           ReservedCase{"13800130603", QStringLiteral("余额不足，通话结束")}),
                         [](const ::testing::TestParamInfo<ReservedCase>& info) {
                             return std::string("ends") + std::string(info.param.number).substr(7);
                         });

}  // namespace
