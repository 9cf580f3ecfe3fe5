/*
 * Exercises the dial pad (CDialDlg) and the in-call window (CDialingDlg) with Qt Test events and
 * gtest parameter tables, each case building its own widget on the CallsTest fixture. Dial-pad
 * cases edit the entry through key buttons, the keyboard and Backspace, then check the text, the
 * caret and which buttons are enabled or visible. Message boxes are read through MessageWatcher or
 * by scanning the window's CDlgMessage children. Cases that need the engine call UseEngine before
 * creating the widget, and the caller-display case also checks the lines the SIP registrar logs.
 * Call-window cases pass CallInfo records carrying the id given to SetCallId; the city and the
 * history row arrive asynchronously, so they are awaited with WaitUntil.
 */
#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <functional>

#include "CallsTestSupport.h"
#include "LoggedIn.h"
#include "SoundServer.h"
#include "app/QuelmiApp.h"
#include "calls/DialDlg.h"
#include "calls/DialingDlg.h"
#include "calls/DlgMicrophone.h"
#include "controls/ButtonEdit.h"
#include "controls/ColorButton.h"
#include "controls/DlgMessage.h"
#include "controls/GdipButton.h"
#include "controls/MySliderControl.h"
#include "controls/StaticEx.h"
#include "telephony/PjsuaApp.h"
#include "telephony/ToneGenerator.h"

namespace {

// Puts `text` into the entry with the selection [start, end) or, when they are
// equal, the caret at `start`.
void Prepare(CDialDlg& pad, const QString& text, int start, int end) {
    // setText resets the selection and moves the caret to the end, so the range or caret has to be
    // applied after the text.
    pad.Entry()->setText(text);
    if (start < end)
        pad.Entry()->setSelection(start, end - start);
    else
        pad.Entry()->setCursorPosition(start);
}

// One key-button row: the entry text and its selection [start, end) before the click, the digit
// clicked, and the expected text and caret afterwards.
struct KeyCase {
    const char* name;
    QString before;
    int start, end;
    int digit;
    QString after;
    int caret;
};

class DialPadKeys : public CallsTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(DialPadKeys, KeyButtonEditsTheEntry) {
    const KeyCase& c = GetParam();
    CDialDlg pad{TestSession()};
    pad.show();
    Prepare(pad, c.before, c.start, c.end);
    // The entry holds the focus before the click, as it would while the user is typing, so the key
    // must edit at the entry's caret or selection.
    pad.Entry()->setFocus();
    QTest::mouseClick(pad.Key(c.digit), Qt::LeftButton);
    EXPECT_EQ(pad.EntryText(), c.after);
    // The caret is compared only when text remains, because an empty entry shows its hint instead.
    if (!c.after.isEmpty()) {
        EXPECT_EQ(pad.Entry()->cursorPosition(), c.caret);
    }
    // The call button is enabled, and the clear button visible, exactly when the entry holds text.
    EXPECT_EQ(pad.CallButton()->isEnabled(), !c.after.isEmpty());
    EXPECT_EQ(pad.ClearButton()->isVisible(), !c.after.isEmpty());
}

// Eighteen digits. A key button may still add a nineteenth, 18 to 19, but nothing after that;
// typing on the keyboard stops at eighteen.
const QString k18 = QStringLiteral("123456789012345678");
// For example, replaceSelection selects [2, 4) of "123456", which is "34"; digit 9 takes its
// place, giving "12956" with the caret at 3.
INSTANTIATE_TEST_SUITE_P(Table, DialPadKeys,
                         ::testing::Values(KeyCase{"empty", QString(), 0, 0, 5, "5", 1},
                                           KeyCase{"append", "138", 3, 3, 0, "1380", 4},
                                           KeyCase{"insertAtCaret", "1234", 2, 2, 0, "12034", 3},
                                           KeyCase{"replaceSelection", "123456", 2, 4, 9, "12956", 3},
                                           KeyCase{"eighteenTakesOneMore", k18, 18, 18, 9, k18 + "9", 19},
                                           KeyCase{"nineteenTakesNone", k18 + "9", 19, 19, 1, k18 + "9", 19}),
                         [](const ::testing::TestParamInfo<KeyCase>& info) {
                             // The name field gives each row a readable test name, so names must
                             // be unique and alphanumeric.
                             return std::string(info.param.name);
                         });

// One Backspace row: the text and selection before, and the expected text and caret after.
struct BackspaceCase {
    const char* name;
    QString before;
    int start, end;
    QString after;
    int caret;
};

class DialPadBackspace : public CallsTest, public ::testing::WithParamInterface<BackspaceCase> {};

TEST_P(DialPadBackspace, BackspaceButtonEditsTheEntry) {
    const BackspaceCase& c = GetParam();
    CDialDlg pad{TestSession()};
    pad.show();
    Prepare(pad, c.before, c.start, c.end);
    // Backspace is called directly, not clicked. It removes the selection, or else the character
    // before the caret. Example: "12345" with [1, 4) selected loses "234", leaving "15" with the
    // caret at 1.
    pad.Backspace();
    EXPECT_EQ(pad.EntryText(), c.after);
    if (!c.after.isEmpty()) {
        EXPECT_EQ(pad.Entry()->cursorPosition(), c.caret);
    }
    // Once the entry is empty the hint comes back, and the backspace and add buttons are disabled.
    EXPECT_EQ(pad.Entry()->IsHintShown(), c.after.isEmpty());
    EXPECT_EQ(pad.BackspaceButton()->isEnabled(), !c.after.isEmpty());
    EXPECT_EQ(pad.AddButton()->isEnabled(), !c.after.isEmpty());
}

// caretAtStart leaves the text unchanged because nothing lies before the caret; lastCharacter
// empties the entry.
INSTANTIATE_TEST_SUITE_P(Table, DialPadBackspace,
                         ::testing::Values(BackspaceCase{"caretAtStart", "123", 0, 0, "123", 0},
                                           BackspaceCase{"caretInside", "123", 2, 2, "13", 1},
                                           BackspaceCase{"caretAtEnd", "123", 3, 3, "12", 2},
                                           BackspaceCase{"selection", "12345", 1, 4, "15", 1},
                                           BackspaceCase{"lastCharacter", "5", 1, 1, "", 0}),
                         [](const ::testing::TestParamInfo<BackspaceCase>& info) {
                             return std::string(info.param.name);
                         });

// The seven typed after the eighteen digits is dropped. Clear then brings back the empty state:
// hint shown, clear hidden, call and backspace disabled.
TEST_F(CallsTest, KeyboardStopsAtEighteenAndClearRestoresTheHint) {
    CDialDlg pad{TestSession()};
    pad.show();
    pad.Entry()->setFocus();
    QTest::keyClicks(pad.Entry(), k18 + "7");
    EXPECT_EQ(pad.EntryText(), k18);
    EXPECT_TRUE(pad.ClearButton()->isVisible());
    QTest::mouseClick(pad.ClearButton(), Qt::LeftButton);
    EXPECT_TRUE(pad.Entry()->IsHintShown());
    EXPECT_FALSE(pad.ClearButton()->isVisible());
    EXPECT_FALSE(pad.CallButton()->isEnabled());
    EXPECT_FALSE(pad.BackspaceButton()->isEnabled());
}

// Enter on the hint-only entry produces no message. Enter on real text produces exactly one, the
// invalid-number message, and opens no call window.
TEST_F(CallsTest, EnterIsIgnoredOnTheHintAndChecksRealText) {
    CDialDlg pad{TestSession()};
    pad.show();
    MessageWatcher watcher;
    pad.Entry()->setFocus();
    QTest::keyClick(pad.Entry(), Qt::Key_Return);
    // Lets any queued message box appear before checking that none did.
    QCoreApplication::processEvents();
    EXPECT_TRUE(watcher.texts.empty());
    QTest::keyClicks(pad.Entry(), "12345");
    QTest::keyClick(pad.Entry(), Qt::Key_Return);
    ASSERT_EQ(watcher.texts.size(), 1u);
    EXPECT_EQ(watcher.texts[0], QStringLiteral("号码格式不正确"));
    EXPECT_EQ(pad.CallWindow(), nullptr);
    EXPECT_EQ(pad.EntryText(), QStringLiteral("12345"));  // Enter did not reach the entry
}

// PlaceCall outcomes that need no SIP network.
struct RefusedCase {
    const char* name;
    QString number;
    QString message;
};

class PlaceCallRefused : public CallsTest, public ::testing::WithParamInterface<RefusedCase> {};

// A refused number returns -1, shows its message once, opens no call window and leaves the pad out
// of a call.
TEST_P(PlaceCallRefused, ShowsTheMessageAndOpensNoWindow) {
    const RefusedCase& c = GetParam();
    UseEngine(true, false);
    CDialDlg pad{TestSession()};
    pad.show();
    MessageWatcher watcher;
    EXPECT_EQ(pad.PlaceCall(c.number), -1);
    ASSERT_EQ(watcher.texts.size(), 1u);
    EXPECT_EQ(watcher.texts[0], c.message);
    EXPECT_EQ(pad.CallWindow(), nullptr);
    EXPECT_FALSE(pad.InCall());
}

// Five digits are rejected as invalid. The eight-digit number counts as a landline and asks for an
// area code.
INSTANTIATE_TEST_SUITE_P(
    Table, PlaceCallRefused,
    ::testing::Values(RefusedCase{"invalid", "12345", QStringLiteral("号码格式不正确")},
                      RefusedCase{"shortLandlineNoAreaCode", "65432100",
                                  QStringLiteral("固话请加上区号，可以在用户中心页面中设置区号")}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST_F(CallsTest, EngineRefusalShowsAMessageAndOpensNoWindow) {
    UseEngine(true, false);  // no account: the engine refuses the call
    CDialDlg pad{TestSession()};
    pad.show();
    MessageWatcher watcher;
    // The engine's own refusal returns a non-zero status distinct from the no-audio-device code.
    const int status = pad.PlaceCall("13800138000");
    EXPECT_NE(status, 0);
    EXPECT_NE(status, PjsuaApp::kStatusNoDefaultAudioDevice);
    // The message is checked after pending events run, and it includes the returned status through
    // %1.
    QCoreApplication::processEvents();
    ASSERT_EQ(watcher.texts.size(), 1u);
    EXPECT_EQ(watcher.texts[0], QStringLiteral("呼叫失败，请稍后再试（%1）").arg(status));
    EXPECT_EQ(pad.CallWindow(), nullptr);
    EXPECT_FALSE(pad.InCall());
}

TEST_F(CallsTest, NoAudioDeviceShowsItsMessage) {
    NoSoundServer none;  // a machine without sound, even while the private server runs
    UseEngine(false, true);
    // The no-device status can only come about on a machine without a default audio device, so the
    // case is skipped elsewhere.
    if (CQuelmiApp::Instance()->pjsuaApp()->HasDefaultAudioDevices())
        GTEST_SKIP() << "this machine has a sound card";
    CDialDlg pad{TestSession()};
    pad.show();
    MessageWatcher watcher;
    EXPECT_EQ(pad.PlaceCall("13800138000"), PjsuaApp::kStatusNoDefaultAudioDevice);
    ASSERT_EQ(watcher.texts.size(), 1u);
    EXPECT_EQ(watcher.texts[0], QStringLiteral("找不到默认音频设备"));
    EXPECT_EQ(pad.CallWindow(), nullptr);
    EXPECT_FALSE(pad.InCall());
}

// Needs a SIP registrar. The first registration must carry the anonymous display name with one
// contact for this account.
TEST_F(CallsTest, DisplaySwitchFollowsTheAnswerAndReregisters) {
    QUELMI_REQUIRE_COMPONENT(network != nullptr, "Kamailio");
    UseEngine(true, true);
    CQuelmiApp* app = CQuelmiApp::Instance();
    const std::string user = "user=" + app->session().accountId();
    ASSERT_NE(network->WaitForRegistrarLine({"REGISTER-SAVED", user, "contacts=1", "\"anonymous\""}, kWaitMs),
              "");
    CDialDlg pad{TestSession()};
    pad.show();
    // The display switch stays hidden until SetDisplayAvailable(true).
    EXPECT_FALSE(pad.SwitchOnButton()->isVisible());
    pad.SetDisplayAvailable(true);
    ASSERT_TRUE(pad.SwitchOnButton()->isVisible());
    EXPECT_FALSE(pad.SwitchOffButton()->isVisible());
    {
        // Under the watcher built with true, the prompt is answered so that caller display stays
        // off, as the checks after the block show.
        MessageWatcher no(true);
        QTest::mouseClick(pad.SwitchOnButton(), Qt::LeftButton);
        ASSERT_EQ(no.texts.size(), 1u);
        EXPECT_EQ(no.texts[0], QStringLiteral("是否开启去电显号功能？"));
    }
    EXPECT_FALSE(app->session().displayEnabled());
    EXPECT_EQ(app->pjsuaApp()->SipDisplay(), "anonymous");
    {
        // The default watcher's answer turns caller display on, and the display name becomes the
        // session's mobile number.
        MessageWatcher yes;
        QTest::mouseClick(pad.SwitchOnButton(), Qt::LeftButton);
        ASSERT_EQ(yes.texts.size(), 1u);
    }
    EXPECT_TRUE(app->session().displayEnabled());
    EXPECT_EQ(app->session().displayName(), app->session().mobile());
    EXPECT_EQ(app->pjsuaApp()->SipDisplay(), app->session().mobile());
    // The SIP server sees a new registration under the number, and so does the next call.
    const std::string shown = "name=\"" + app->session().mobile() + "\"";
    EXPECT_NE(network->WaitForRegistrarLine({"REGISTER-SAVED", user, "contacts=1", shown}, kWaitMs), "");
    // The call waits for a 200 registration, so the INVITE it sends carries the new display name.
    ASSERT_TRUE(WaitUntil([&] { return app->pjsuaApp()->RegistrationStatus() == 200; }));
    ASSERT_EQ(pad.PlaceCall("13800138000"), 0);
    // The INVITE is expected to show the account as sender, the mobile number as display name, and
    // the dialled number with a leading 0.
    EXPECT_NE(network->WaitForRegistrarLine(
                  {"INVITE", "from=" + app->session().accountId(), shown, "to=013800138000"}, kWaitMs),
              "");
    ASSERT_NE(pad.CallWindow(), nullptr);
    QTest::mouseClick(pad.CallWindow()->HangupButton(), Qt::LeftButton);
    // The switch-off button appears only after hang-up, once the pad has left the call.
    ASSERT_TRUE(WaitUntil([&] { return !pad.InCall(); }));
    EXPECT_TRUE(pad.SwitchOffButton()->isVisible());
    EXPECT_FALSE(pad.SwitchOnButton()->isVisible());
    {
        MessageWatcher yes;
        // Turning display off returns the SIP display to anonymous and triggers one more anonymous
        // registration.
        QTest::mouseClick(pad.SwitchOffButton(), Qt::LeftButton);
        ASSERT_EQ(yes.texts.size(), 1u);
        EXPECT_EQ(yes.texts[0], QStringLiteral("是否关闭去电显号功能？"));
    }
    EXPECT_FALSE(app->session().displayEnabled());
    EXPECT_EQ(app->pjsuaApp()->SipDisplay(), "anonymous");
    EXPECT_NE(network->WaitForRegistrarLine({"REGISTER-SAVED", user, "contacts=1", "\"anonymous\""}, kWaitMs),
              "");
    // Withdrawing availability hides both switch buttons.
    pad.SetDisplayAvailable(false);
    EXPECT_FALSE(pad.SwitchOnButton()->isVisible());
    EXPECT_FALSE(pad.SwitchOffButton()->isVisible());
}

// The in-call window on its own, fed with call-state records.
struct EndCase {
    // The final SIP status and reason phrase of the call, with the status line and failure line
    // expected for them.
    int status;
    const char* reason;
    QString statusText;
    QString failureText;
};

class CallWindowEnd : public CallsTest, public ::testing::WithParamInterface<EndCase> {};

// The window only acts on records whose id matches SetCallId, here 4. A calling record sets the
// calling text; the disconnect record then selects the texts from the table.
TEST_P(CallWindowEnd, FinalStatusPicksTheTexts) {
    const EndCase& c = GetParam();
    CDialingDlg window(AppCall());
    window.show();
    window.SetCallId(4);
    window.OnCallState(CallInfo{4, CallStateCode::kCalling, 0, "", 0});
    EXPECT_EQ(window.StatusLine()->text(), QStringLiteral("正在呼叫..."));
    window.OnCallState(CallInfo{4, CallStateCode::kDisconnected, c.status, c.reason, 0});
    EXPECT_EQ(window.StatusLine()->text(), c.statusText);
    EXPECT_EQ(window.FailureLine()->text(), c.failureText);
    EXPECT_TRUE(window.FailureLine()->isVisible());
    // After a failed or ended setup the failure line replaces the duration line.
    EXPECT_FALSE(window.DurationLine()->isVisible());
    // The reason phrase is written to the log whatever the status.
    EXPECT_NE(LogText().find(std::string("出错原因：") + c.reason), std::string::npos);
    EXPECT_TRUE(HistoryRows().empty());  // it never rang
}

// 200 and 487 end like a normal hang-up. Other statuses use the call-ended text plus a text chosen
// per status, and 401 shows its reason phrase as it came.
INSTANTIATE_TEST_SUITE_P(
    Table, CallWindowEnd,
    ::testing::Values(EndCase{200, "OK", "通话结束", "挂断电话，通话结束"},
                      EndCase{487, "Request Terminated", "通话结束", "挂断电话，通话结束"},
                      EndCase{401, "Unauthorized", "呼叫结束", "Unauthorized"},
                      EndCase{404, "Not Found", "呼叫结束", "号码不存在"},
                      EndCase{480, "Temporarily Unavailable", "呼叫结束", "服务暂时不可用"},
                      EndCase{486, "Busy Here", "呼叫结束", "系统繁忙，请稍后再拨"},
                      EndCase{500, "Server Internal Error", "呼叫结束", "对方无人接听"},
                      EndCase{603, "Decline", "呼叫结束", "余额不足，通话结束"},
                      EndCase{503, "Service Unavailable", "呼叫结束", "呼叫失败"}),
    [](const ::testing::TestParamInfo<EndCase>& info) {
        // Names come from the status, because reason phrases contain spaces.
        return "status" + std::to_string(info.param.status);
    });

// The call id is 2. Ringing and then confirmed start the duration at 00:00:00.
TEST_F(CallsTest, CallWindowIgnoresOtherCallsAndCountsTheDuration) {
    CDialingDlg window(AppCall());
    window.show();
    QSignalSpy account(&window, &CDialingDlg::accountInfoRequested);
    window.SetCallNumber("13800138000");
    window.SetCallId(2);
    window.OnCallState(CallInfo{2, CallStateCode::kEarly, 180, "Ringing", 0});
    window.OnCallState(CallInfo{2, CallStateCode::kConfirmed, 200, "OK", 1});
    ASSERT_TRUE(window.DurationLine()->isVisible());
    EXPECT_EQ(window.DurationLine()->text(), QStringLiteral("通话时长：00:00:00"));
    // Each tick adds one second, so 65 ticks read 00:01:05 (60 + 5).
    for (int i = 0; i < 65; ++i) window.OnDurationTick();
    EXPECT_EQ(window.DurationLine()->text(), QStringLiteral("通话时长：00:01:05"));
    // A stray record of another call (an incoming one) changes nothing.
    window.OnCallState(CallInfo{3, CallStateCode::kDisconnected, 486, "Busy Here", 0});
    EXPECT_EQ(window.StatusLine()->text(), QStringLiteral("正在通话..."));
    EXPECT_FALSE(window.FailureLine()->isVisible());
    EXPECT_EQ(window.Seconds(), 65);
    EXPECT_TRUE(HistoryRows().empty());
    // A confirmed call that disconnects asks for account information exactly once.
    window.OnCallState(CallInfo{2, CallStateCode::kDisconnected, 200, "OK", 0});
    EXPECT_EQ(window.StatusLine()->text(), QStringLiteral("通话结束"));
    EXPECT_EQ(account.count(), 1);
    // The location arrives off the GUI thread, into the window and the history row.
    ASSERT_TRUE(WaitUntil([&] { return window.CityLine()->text() == QStringLiteral("北京"); }));
    // A history row is number, an empty field, city and duration, joined by '|'.
    const std::vector<std::string> rows = HistoryRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], "13800138000||北京|00:01:05");
}

// A call cancelled while ringing never asks for account information, yet still gets a history row
// with zero duration. The window is never shown here.
TEST_F(CallsTest, CancelledWhileRingingRecordsZeroWithoutRefresh) {
    CDialingDlg window(AppCall());
    QSignalSpy account(&window, &CDialingDlg::accountInfoRequested);
    window.SetCallNumber("13507550000");
    window.SetCallId(1);
    window.OnCallState(CallInfo{1, CallStateCode::kEarly, 180, "Ringing", 0});
    window.OnCallState(CallInfo{1, CallStateCode::kDisconnected, 487, "Request Terminated", 0});
    EXPECT_EQ(account.count(), 0);
    ASSERT_TRUE(WaitUntil([&] { return window.CityLine()->text() == QStringLiteral("广东深圳"); }));
    const std::vector<std::string> rows = HistoryRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], "13507550000||广东深圳|00:00:00");
}

}  // namespace

namespace {

// A pointer movement over `widget` at `pos`, as the window system delivers it.
void MoveOver(QWidget* widget, QPoint pos) {
    // The event carries no button, as a plain hover does. sendEvent delivers it synchronously, so
    // the hover handling has finished before the next check.
    QMouseEvent move(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// Hovering the speaker button opens only the speaker popup. Muting hides that popup on hover until
// the speaker is unmuted.
TEST_F(CallsTest, SpeakerMuteBlocksItsPopupUntilUnmuted) {
    UseEngine(true, false);
    PjsuaApp* engine = CQuelmiApp::Instance()->pjsuaApp();
    CDialingDlg window(AppCall());
    window.show();
    // The window has to be shown before the hover positions are mapped and sent.
    ASSERT_TRUE(WaitUntil([&] { return window.isVisible(); }));
    const QPoint speakerCentre = window.SpeakerButton()->rect().center();
    MoveOver(window.SpeakerButton(), speakerCentre);
    EXPECT_TRUE(window.SpeakerPopup()->isVisible());
    EXPECT_FALSE(window.MicPopup()->isVisible());
    MoveOver(&window, QPoint(300, 100));  // away from both
    EXPECT_FALSE(window.SpeakerPopup()->isVisible());

    QTest::mouseClick(window.SpeakerButton(), Qt::LeftButton);
    EXPECT_TRUE(window.SpeakerMuted());
    EXPECT_TRUE(engine->SpeakerMuted());
    // Muting leaves the stored level at 1.0.
    EXPECT_FLOAT_EQ(engine->SpeakerLevel(), 1.0f);  // the kept level stays for the next call
    ASSERT_TRUE(window.UnmuteButton()->isVisible());
    MoveOver(window.UnmuteButton(), speakerCentre);
    EXPECT_FALSE(window.SpeakerPopup()->isVisible());

    // The level is 100 minus the slider value, so value 40 gives level 60 and, once unmuted,
    // engine level 0.6.
    window.SpeakerPopup()->Slider()->setValue(40);  // level 60
    QTest::mouseClick(window.UnmuteButton(), Qt::LeftButton);
    EXPECT_FALSE(window.SpeakerMuted());
    EXPECT_FALSE(engine->SpeakerMuted());
    EXPECT_EQ(window.SpeakerPopup()->Level(), 60);
    EXPECT_NEAR(engine->SpeakerLevel(), 0.6f, 0.001f);
    MoveOver(window.SpeakerButton(), speakerCentre);
    EXPECT_TRUE(window.SpeakerPopup()->isVisible());
}

// Every way the user moves a volume slider reaches the engine: a click on the
// groove, the wheel, the keys (and a drag once the thumb is released, below).
struct SliderCase {
    // speaker picks the speaker popup instead of the microphone popup; move performs one user
    // gesture on that popup's slider.
    const char* name;
    bool speaker;
    std::function<void(CMySliderControl*)> move;
};

// gtest cannot print a std::function, so only the name is shown for a parameter.
void PrintTo(const SliderCase& c, std::ostream* os) {
    *os << c.name;
}

class VolumeSlider : public CallsTest, public ::testing::WithParamInterface<SliderCase> {};

TEST_P(VolumeSlider, MoveSetsTheEngineLevel) {
    const SliderCase& c = GetParam();
    UseEngine(true, false);
    PjsuaApp* engine = CQuelmiApp::Instance()->pjsuaApp();
    CDialingDlg window(AppCall());
    window.show();
    CDlgMicrophone* popup = c.speaker ? window.SpeakerPopup() : window.MicPopup();
    popup->show();
    const float before = c.speaker ? engine->SpeakerLevel() : engine->MicLevel();
    c.move(popup->Slider());
    const float after = c.speaker ? engine->SpeakerLevel() : engine->MicLevel();
    EXPECT_NE(popup->Level(), 100);
    EXPECT_NE(after, before);
    EXPECT_NEAR(after, popup->Level() * 0.01f, 0.001f);
    EXPECT_EQ(popup->Level(), popup->SliderLevel());
}

INSTANTIATE_TEST_SUITE_P(
    Table, VolumeSlider,
    ::testing::Values(SliderCase{"grooveClick", true,
                                 [](CMySliderControl* slider) {
                                     // Clicks three pixels above the bottom edge of the groove, in
                                     // the middle of its width.
                                     QTest::mouseClick(slider, Qt::LeftButton, {},
                                                       QPoint(slider->width() / 2, slider->height() - 3));
                                 }},
                      SliderCase{"wheel", true,
                                 [](CMySliderControl* slider) {
                                     const QPointF at(slider->width() / 2.0, slider->height() / 2.0);
                                     // An angle delta of 120 is one standard wheel notch upward.
                                     QWheelEvent wheel(at, slider->mapToGlobal(at), QPoint(), QPoint(0, 120),
                                                       Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                                                       false);
                                     QApplication::sendEvent(slider, &wheel);
                                 }},
                      SliderCase{"pageKey", true,
                                 [](CMySliderControl* slider) { QTest::keyClick(slider, Qt::Key_PageUp); }},
                      SliderCase{"micArrowKey", false,
                                 [](CMySliderControl* slider) { QTest::keyClick(slider, Qt::Key_Up); }}),
    [](const ::testing::TestParamInfo<SliderCase>& info) { return std::string(info.param.name); });

// While the thumb is held, 30 position changes send no volumeChanged and leave the engine at 1.0.
// Release sends one, and position 30 gives level 70, that is 0.7.
TEST_F(CallsTest, DragSetsTheEngineLevelOnlyOnRelease) {
    UseEngine(true, false);
    PjsuaApp* engine = CQuelmiApp::Instance()->pjsuaApp();
    CDialingDlg window(AppCall());
    window.show();
    QSignalSpy reports(window.SpeakerPopup(), &CDlgMicrophone::volumeChanged);
    CMySliderControl* slider = window.SpeakerPopup()->Slider();
    slider->setSliderDown(true);
    for (int position = 1; position <= 30; ++position) slider->setSliderPosition(position);
    EXPECT_EQ(reports.count(), 0);
    EXPECT_FLOAT_EQ(engine->SpeakerLevel(), 1.0f);
    slider->setSliderDown(false);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_NEAR(engine->SpeakerLevel(), 0.7f, 0.001f);
}

// A digit typed while a control of the pad other than the entry has the focus
// goes into the entry once, with one key tone.
struct FocusCase {
    // control returns the widget that holds the focus when the digit is typed.
    const char* name;
    std::function<QWidget*(CDialDlg&)> control;
};

void PrintTo(const FocusCase& c, std::ostream* os) {
    *os << c.name;
}

class DialPadFocus : public CallsTest, public ::testing::WithParamInterface<FocusCase> {};

// No tone generator exists before the first digit. A digit typed on a key button, the backspace
// button or the pad itself goes into the entry once, with one tone playing and none queued.
TEST_P(DialPadFocus, TypedDigitEntersOnceWithOneTone) {
    UseEngine(true, false);
    PjsuaApp* engine = CQuelmiApp::Instance()->pjsuaApp();
    CDialDlg pad{TestSession()};
    pad.show();
    QWidget* control = GetParam().control(pad);
    control->setFocus();
    ASSERT_EQ(engine->ToneGen(), nullptr);
    QTest::keyClick(control, Qt::Key_7);
    EXPECT_EQ(pad.EntryText(), QStringLiteral("7"));
    ASSERT_NE(engine->ToneGen(), nullptr);
    EXPECT_TRUE(engine->ToneGen()->IsPlaying());
    EXPECT_EQ(engine->ToneGen()->Pending(), 0u);
    // The entry types the next digit itself, again with one tone.
    QTest::keyClick(pad.Entry(), Qt::Key_8);
    EXPECT_EQ(pad.EntryText(), QStringLiteral("78"));
    EXPECT_EQ(engine->ToneGen()->Pending(), 1u);  // behind the first, still playing
}

INSTANTIATE_TEST_SUITE_P(
    Table, DialPadFocus,
    ::testing::Values(FocusCase{"keyButton", [](CDialDlg& pad) -> QWidget* { return pad.Key(5); }},
                      FocusCase{"backspaceButton",
                                [](CDialDlg& pad) -> QWidget* { return pad.BackspaceButton(); }},
                      FocusCase{"pad", [](CDialDlg& pad) -> QWidget* { return &pad; }}),
    [](const ::testing::TestParamInfo<FocusCase>& info) { return std::string(info.param.name); });

}  // namespace

// A registration that fails is told once, however often the engine tries again,
// also when it failed before the dial pad existed; the notice goes when a
// registration succeeds, and a later failure is told again.
TEST_F(CallsTest, RegistrationFailureIsToldOnceAndClearedOnSuccess) {
    // No registration notice may appear twice, and notices are judged by the visible CDlgMessage
    // boxes in the pad's top-level window.
    UseEngine(true, false);
    PjsuaApp* engine = CQuelmiApp::Instance()->pjsuaApp();
    ASSERT_NE(engine, nullptr);
    CDialDlg pad{TestSession()};
    pad.show();
    // Gathers the texts of all visible message boxes under the pad's window, read fresh on each
    // call.
    auto boxes = [&pad] {
        std::vector<QString> texts;
        for (CDlgMessage* box : pad.window()->findChildren<CDlgMessage*>())
            if (box->isVisible()) texts.push_back(box->TextLabel()->text());
        return texts;
    };
    // Three failures in a row, 403, 403 and 408, have to give a single box showing the first code,
    // 403.
    emit engine->registrationState(403);
    emit engine->registrationState(403);
    emit engine->registrationState(408);
    ASSERT_TRUE(WaitUntil([&] { return !boxes().empty(); }));
    // Waits a little longer so that any duplicate box would have time to appear before the count.
    QTest::qWait(100);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], QStringLiteral("通话服务注册失败，请稍后再试（403）"));

    // A 200 registration removes the notice.
    emit engine->registrationState(200);
    ASSERT_TRUE(WaitUntil([&] { return boxes().empty(); }));

    // A later failure is reported again, with its own code.
    emit engine->registrationState(503);
    ASSERT_TRUE(WaitUntil([&] { return !boxes().empty(); }));
    EXPECT_EQ(boxes()[0], QStringLiteral("通话服务注册失败，请稍后再试（503）"));
}
