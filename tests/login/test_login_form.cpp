// The login window's form: the checks, the account box, the checkboxes, the
// remembered logins, and every way a login attempt fails or is cancelled.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "LoginTestSupport.h"
#include "RawHttpServer.h"
#include "account/ForgotPwd.h"
#include "account/RegisterDlg.h"
#include "app/QuelmiApp.h"
#include "controls/ButtonEdit.h"
#include "controls/ColorButton.h"
#include "controls/LinkButton.h"
#include "controls/PictureEx.h"
#include "controls/StaticEx.h"
#include "service/LoginFetch.h"
#include "stores/PasswordProtect.h"

namespace {

// The idle form: login, account and password controls shown, cancel button and animation hidden,
// and the title back to "登录". Tests check it after every refusal, failure and cancel, so each way
// out of a login attempt must restore exactly this view.
bool ShowsInputState(CDlgLogin& d) {
    return !d.IsLoggingIn() && d.LoginButton()->isVisible() && d.AccountBox()->isVisible() &&
           d.PasswordEdit()->isVisible() && !d.CancelButton()->isVisible() && !d.Animation()->isVisible() &&
           d.TitleLabel()->text() == QStringLiteral("登录");
}

// The reverse of the idle form while an attempt runs: input controls and the remember box hidden,
// cancel button shown, animation visible and playing, and the title "登录...". Both animation checks
// are needed, since a shown but stopped animation would pass the visibility check alone.
bool ShowsLoggingInState(CDlgLogin& d) {
    return d.IsLoggingIn() && !d.LoginButton()->isVisible() && !d.AccountBox()->isVisible() &&
           !d.PasswordEdit()->isVisible() && !d.RememberBox()->isVisible() && d.CancelButton()->isVisible() &&
           d.Animation()->isVisible() && d.Animation()->IsPlaying() &&
           d.TitleLabel()->text() == QStringLiteral("登录...");
}

// The widget that holds the window's focus (also while a closing message box
// still has the activation).
bool AccountBoxHasFocus(CDlgLogin& d) {
    // An editable combo box works through its own line edit, so focus may be reported on either
    // widget; both count as the account box having focus.
    return d.focusWidget() == d.AccountBox() || d.focusWidget() == d.AccountBox()->lineEdit();
}

}  // namespace

// Checks run account first, then password, and only the first failing check writes a message. An
// attempt starts only when both pass, and a failed field gets the focus so it can be corrected.
TEST_F(LoginWindowTest, ChecksAccountAndPasswordInOrder) {
    struct Case {
        QString account;
        QString password;
        QString accountMessage;
        QString passwordMessage;
        bool starts;
    };
    const QString badFormat = QStringLiteral("Quelmi号/手机号格式不正确");
    const QString badLength = QStringLiteral("请输入6-15位的密码");
    // The empty account with an empty password still shows only the account message, which proves
    // the order. Account "0123456" and the 12-digit "123456789012" fail the format check, while
    // "1" and the 11-digit "12345678901" pass. Passwords of 5 ("abc12") and 16 characters fail the
    // length check; 6 ("abc123") and 15 ("abcdefghij12345") are the passing bounds.
    const Case cases[] = {
        {"", "abc123", QStringLiteral("请输入Quelmi号/手机号"), "", false},
        {"", "", QStringLiteral("请输入Quelmi号/手机号"), "", false},
        {"0123456", "abc123", badFormat, "", false},
        {"123456789012", "abc123", badFormat, "", false},
        {"1", "", "", QStringLiteral("请输入密码"), false},
        {"1", "abc12", "", badLength, false},
        {"1", "abcdef1234567890", "", badLength, false},
        {"1", "abc123", "", "", true},
        {"12345678901", "abcdefghij12345", "", "", true},
    };
    // Collects the texts of message boxes shown during the loop. Field checks report only in the
    // form's own labels, so it must stay empty to the end, including for the cases that start and
    // are then cancelled.
    MessageWatcher watcher;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account.toStdString() + " / " + c.password.toStdString());
        // A fresh window per case, so messages and focus from one case cannot leak into the next.
        auto dialog = Open();
        Type(*dialog, c.account, c.password);
        ClickLogin(*dialog);
        EXPECT_EQ(dialog->AccountMessage()->text(), c.accountMessage);
        EXPECT_EQ(dialog->PasswordMessage()->text(), c.passwordMessage);
        EXPECT_EQ(dialog->IsLoggingIn(), c.starts);
        if (!c.accountMessage.isEmpty()) {
            EXPECT_TRUE(AccountBoxHasFocus(*dialog));
        }
        if (!c.passwordMessage.isEmpty()) {
            EXPECT_EQ(dialog->focusWidget(), dialog->PasswordEdit());
        }
        // A started attempt has already copied the account into the session's login name.
        // Cancelling must bring back the idle form, which the next check then requires of every
        // case.
        if (c.starts) {
            EXPECT_TRUE(ShowsLoggingInState(*dialog));
            EXPECT_EQ(CQuelmiApp::Instance()->session().loginName(), c.account.toStdString());
            QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
        }
        EXPECT_TRUE(ShowsInputState(*dialog));
    }
    EXPECT_TRUE(watcher.texts.empty());
}

// Non-digits are dropped as they are typed, and the caret sits after the kept digits: "1x2y3"
// keeps "123" with the caret at 3, and the space in "138 00" goes too, leaving "13800" with the
// caret at 5.
TEST_F(LoginWindowTest, AccountBoxKeepsOnlyDigits) {
    struct Case {
        QString typed;
        QString kept;
        int caret;
    };
    const Case cases[] = {{"13a", "13", 2}, {"a1", "1", 1}, {"1x2y3", "123", 3}, {"138 00", "13800", 5}};
    auto dialog = Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        Type(*dialog, c.typed, "");
        EXPECT_EQ(dialog->AccountBox()->currentText(), c.kept);
        EXPECT_EQ(dialog->AccountBox()->lineEdit()->cursorPosition(), c.caret);
    }
    // A letter typed in the middle is undone with the caret where it was typed.
    Type(*dialog, "1389", "");
    // Position 2 lies between "13" and "89", so the typed B would be inserted there and not at the
    // end.
    dialog->AccountBox()->lineEdit()->setCursorPosition(2);
    QTest::keyClick(dialog->AccountBox()->lineEdit(), Qt::Key_B);
    EXPECT_EQ(dialog->AccountBox()->currentText(), QStringLiteral("1389"));
    EXPECT_EQ(dialog->AccountBox()->lineEdit()->cursorPosition(), 2);
}

// The link is one-way on checking: checking auto-login also checks remember, and unchecking
// remember also clears auto-login. Checking remember again leaves auto-login off.
TEST_F(LoginWindowTest, CheckboxesAreLinked) {
    auto dialog = Open();
    QCheckBox* remember = dialog->RememberBox();
    QCheckBox* autoLogin = dialog->AutoLoginBox();
    EXPECT_FALSE(remember->isChecked());
    EXPECT_FALSE(autoLogin->isChecked());
    QTest::mouseClick(autoLogin, Qt::LeftButton);
    EXPECT_TRUE(autoLogin->isChecked());
    EXPECT_TRUE(remember->isChecked());
    QTest::mouseClick(remember, Qt::LeftButton);
    EXPECT_FALSE(remember->isChecked());
    EXPECT_FALSE(autoLogin->isChecked());
    QTest::mouseClick(remember, Qt::LeftButton);
    EXPECT_TRUE(remember->isChecked());
    EXPECT_FALSE(autoLogin->isChecked());
}

TEST_F(LoginWindowTest, RememberedPasswordShownOnlyWhenRemembered) {
    // Two stored logins, as the checks below read them: the first keeps its password, and the
    // second is the recent login without one. The password is stored through
    // PasswordProtect::Protect, and the form must turn it back into "first123" when that row is
    // chosen.
    InsertRow("13800000001", PasswordProtect::Protect("first123"), 1, 0, 0);
    InsertRow("13800000002", PasswordProtect::Protect("second123"), 0, 0, 1);
    auto dialog = Open();
    EXPECT_FALSE(dialog->IsLoggingIn());
    QComboBox* box = dialog->AccountBox();
    ASSERT_EQ(box->count(), 2);
    EXPECT_EQ(box->itemText(0), QStringLiteral("13800000001"));
    // The recent login comes first, without its password.
    EXPECT_EQ(box->currentText(), QStringLiteral("13800000002"));
    // The hint in the password edit means no password was filled in for the recent login, and its
    // remember box is off.
    EXPECT_TRUE(dialog->PasswordEdit()->IsHintShown());
    EXPECT_FALSE(dialog->RememberBox()->isChecked());

    box->setCurrentIndex(0);
    // setCurrentIndex alone does not emit activated, which Qt sends only for a user's choice, so
    // the test emits it to run the window's handler that loads the chosen row.
    emit box->activated(0);
    EXPECT_EQ(dialog->PasswordEdit()->text(), QStringLiteral("first123"));
    EXPECT_TRUE(dialog->RememberBox()->isChecked());
    EXPECT_FALSE(dialog->AutoLoginBox()->isChecked());

    // Going back to the row without a stored password must clear both the password shown and the
    // remember box, so the first account's password does not stay in the form.
    box->setCurrentIndex(1);
    emit box->activated(1);
    EXPECT_TRUE(dialog->PasswordEdit()->IsHintShown());
    EXPECT_FALSE(dialog->RememberBox()->isChecked());
}

// The sandbox refuses the demo mobile with a wrong password. The test expects one message with the
// service's text, the typed values kept for correction and focus back on the account. The window
// must not be accepted, the session must hold no account, and no login row may be saved for that
// mobile.
TEST_F(LoginWindowTest, RefusalShowsTheReasonAndKeepsTheInput) {
    MessageWatcher watcher;
    auto dialog = Open();
    QSignalSpy handled(dialog.get(), &CDlgLogin::replyHandled);
    Type(*dialog, QString::fromStdString(sandbox->DemoMobile()), "wrong1234");
    ClickLogin(*dialog);
    // The reply is handled asynchronously. Waiting on the replyHandled signal rather than for a
    // fixed time keeps the test independent of the service's speed.
    ASSERT_TRUE(WaitUntil([&] { return handled.count() > 0; }));
    ASSERT_EQ(watcher.texts.size(), 1u);
    EXPECT_EQ(watcher.texts[0], QStringLiteral("账号或密码错误"));
    EXPECT_TRUE(ShowsInputState(*dialog));
    EXPECT_EQ(dialog->AccountBox()->currentText().toStdString(), sandbox->DemoMobile());
    EXPECT_EQ(dialog->PasswordEdit()->text(), QStringLiteral("wrong1234"));
    EXPECT_TRUE(AccountBoxHasFocus(*dialog));
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_TRUE(CQuelmiApp::Instance()->session().accountId().empty());
    EXPECT_FALSE(RowOf(sandbox->DemoMobile()).has_value());
}

// Counts non-overlapping matches: each search resumes just after the previous match, so "aaaa"
// holds "aa" twice, not three times.
static size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// A refusal shows the service's reason however the service writes its result.
TEST_F(LoginWindowTest, RefusalsShowTheReasonWhateverTheResultLooksLike) {
    // The result comes as the string "-1", as the number -1, and as "error" with text after the
    // JSON, each with the same reason. At the end the log must hold no "_WM_REQUEST_COMPLETE
    // exception" record, so none of these forms counts as an unusable reply.
    MessageWatcher watcher;
    for (const char* reply :
         {"{\"result\":\"-1\",\"reason\":\"账号已冻结\"}", "{\"result\":-1,\"reason\":\"账号已冻结\"}",
          "{\"result\":\"error\",\"reason\":\"账号已冻结\"}\n<!-- node 7 -->\n"}) {
        SCOPED_TRACE(reply);
        // The watcher outlives the loop, so it is cleared here to make the count of one apply per
        // reply.
        watcher.texts.clear();
        // Each reply gets its own server, and the window is opened only after UseBaseUrl points
        // the app at it, so the attempt reaches this server.
        RawHttpServer server;
        ASSERT_TRUE(server.Start());
        server.SetReply(RawHttpServer::Json(reply));
        UseBaseUrl(server.Url());
        auto dialog = Open();
        QSignalSpy handled(dialog.get(), &CDlgLogin::replyHandled);
        Type(*dialog, "10001", "wrongpass1");
        ClickLogin(*dialog);
        ASSERT_TRUE(WaitUntil([&] { return handled.count() > 0; }));
        ASSERT_EQ(watcher.texts.size(), 1u);
        EXPECT_EQ(watcher.texts[0], QStringLiteral("账号已冻结"));
        EXPECT_TRUE(ShowsInputState(*dialog));
    }
    EXPECT_EQ(LogText().find("_WM_REQUEST_COMPLETE exception"), std::string::npos);
}

// Every way the request can fail ends in "登录失败" and a usable form.
TEST_F(LoginWindowTest, FailedRequestsEndInLoginFailedWithAUsableForm) {
    // Each case says whether its failure must add one "_WM_REQUEST_COMPLETE exception" record to
    // the log. A refusal without a reason shows "登录失败" but adds none, while an accepted reply
    // without an account and an HTTP 500 both add one.
    struct Case {
        const char* what;
        RawHttpServer::Mode mode;
        std::string reply;
        bool unusableReply;  // logged as such
    };
    const Case cases[] = {
        {"service down", RawHttpServer::Mode::Close, "", false},
        {"not JSON", RawHttpServer::Mode::Reply, RawHttpServer::Json("<html>busy</html>"), true},
        {"no result", RawHttpServer::Mode::Reply, RawHttpServer::Json("{\"reason\":\"x\",\"zqid\":\"5\"}"),
         true},
        {"accepted without account", RawHttpServer::Mode::Reply, RawHttpServer::Json("{\"result\":\"0\"}"),
         true},
        {"refused without a reason", RawHttpServer::Mode::Reply, RawHttpServer::Json("{\"result\":\"-1\"}"),
         false},
        {"HTTP error", RawHttpServer::Mode::Reply,
         RawHttpServer::Response(500, "Error", "text/plain", "down"), true},
    };
    MessageWatcher watcher;
    // The log text grows over the whole loop, so each case compares with the running total. After
    // "not JSON" there is one record, "no result" expects two, and "refused without a reason"
    // expects the same count as the case before it.
    size_t loggedBefore = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        watcher.texts.clear();
        RawHttpServer server;
        ASSERT_TRUE(server.Start());
        // Only the service-down case has no reply text; every other case is set up by its reply
        // alone.
        if (c.reply.empty()) {
            server.SetMode(c.mode);
        } else {
            server.SetReply(c.reply);
        }
        // For the service-down case the app is pointed at RawHttpServer::ClosedPort() on loopback
        // instead of the started server, so no service answers the attempt.
        UseBaseUrl(std::string(c.what) == std::string("service down")
                       ? "http://127.0.0.1:" + std::to_string(RawHttpServer::ClosedPort()) + "/"
                       : server.Url());
        auto dialog = Open();
        QSignalSpy handled(dialog.get(), &CDlgLogin::replyHandled);
        Type(*dialog, "10001", "wrongpass1");
        ClickLogin(*dialog);
        ASSERT_TRUE(WaitUntil([&] { return handled.count() > 0; }));
        ASSERT_EQ(watcher.texts.size(), 1u);
        EXPECT_EQ(watcher.texts[0], QStringLiteral("登录失败"));
        EXPECT_TRUE(ShowsInputState(*dialog));
        EXPECT_TRUE(CQuelmiApp::Instance()->session().accountId().empty());
        const size_t records = Count(LogText(), "_WM_REQUEST_COMPLETE exception");
        EXPECT_EQ(records, loggedBefore + (c.unusableReply ? 1 : 0));
        loggedBefore = records;
        // The form works again: the next attempt reaches the service.
        UseBaseUrl(sandbox->BaseUrl());
        Type(*dialog, "10001", "wrongpass1");
        ClickLogin(*dialog);
        EXPECT_TRUE(ShowsLoggingInState(*dialog));
        // The sandbox's answer adds a second handled reply and a second message to this case's
        // first one.
        ASSERT_TRUE(WaitUntil([&] { return handled.count() > 1; }));
        EXPECT_EQ(watcher.texts.size(), 2u);
    }
}

// A Silent server receives the request but leaves the window in the logging-in state, which the
// test relies on to cancel mid-request.
TEST_F(LoginWindowTest, CancelWhileTheRequestRunsDropsItsOutcome) {
    RawHttpServer server;
    ASSERT_TRUE(server.Start());
    server.SetMode(RawHttpServer::Mode::Silent);
    UseBaseUrl(server.Url());
    MessageWatcher watcher;
    auto dialog = Open();
    QSignalSpy handled(dialog.get(), &CDlgLogin::replyHandled);
    Type(*dialog, "10001", "wrongpass1");
    ClickLogin(*dialog);
    ASSERT_TRUE(ShowsLoggingInState(*dialog));
    // The first request must have reached the server before the pending signal, so that the
    // repeated request can be counted on its own.
    ASSERT_TRUE(WaitUntil([&] { return server.RequestCount() == 1; }));
    // A pending reply makes the window issue the same request again.
    emit dialog->Fetch()->requestPending();
    ASSERT_TRUE(WaitUntil([&] { return server.RequestCount() == 2; }));
    EXPECT_EQ(server.Target(1), server.Target(0));
    EXPECT_TRUE(ShowsLoggingInState(*dialog));
    QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
    EXPECT_TRUE(ShowsInputState(*dialog));
    // The held connection now fails; that outcome must not reach the window.
    server.Stop();
    // Waiting until the fetch is idle and then flushing posted events gives any queued handling of
    // that outcome the chance to run. A zero count below therefore means the outcome was dropped,
    // not merely late.
    ASSERT_TRUE(WaitUntil([&] { return !dialog->Fetch()->busy(); }));
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(handled.count(), 0);
    EXPECT_TRUE(watcher.texts.empty());
    EXPECT_TRUE(ShowsInputState(*dialog));
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

// The service accepts, but the SIP account cannot be made: the form comes back.
TEST_F(LoginWindowTest, FailedSipAccountReturnsToTheForm) {
    // The demo account and password pass at the service, yet the window shows "登录失败". The log line
    // "PjCreateAccount failed" ties the failure to the SIP account step rather than to the
    // service.
    MessageWatcher watcher;
    auto dialog = Open();
    QSignalSpy handled(dialog.get(), &CDlgLogin::replyHandled);
    Type(*dialog, QString::fromStdString(sandbox->DemoAccountId()),
         QString::fromStdString(sandbox->DemoPassword()));
    ClickLogin(*dialog);
    ASSERT_TRUE(WaitUntil([&] { return handled.count() > 0; }));
    ASSERT_EQ(watcher.texts.size(), 1u);
    EXPECT_EQ(watcher.texts[0], QStringLiteral("登录失败"));
    EXPECT_TRUE(ShowsInputState(*dialog));
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_NE(LogText().find("PjCreateAccount failed"), std::string::npos);
}

// Return in the account edit runs the same checks as the button, and Enter in the password edit
// starts the attempt. After cancelling, the account box still has no entries, so a cancelled
// attempt leaves no remembered login.
TEST_F(LoginWindowTest, EnterActsAsLoginOnlyInTheInputState) {
    auto dialog = Open();
    Type(*dialog, "", "");
    QTest::keyClick(dialog->AccountBox()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(dialog->AccountMessage()->text(), QStringLiteral("请输入Quelmi号/手机号"));
    Type(*dialog, "10001", "wrongpass1");
    QTest::keyClick(dialog->PasswordEdit(), Qt::Key_Enter);
    EXPECT_TRUE(ShowsLoggingInState(*dialog));
    QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
    EXPECT_TRUE(ShowsInputState(*dialog));
    EXPECT_EQ(dialog->AccountBox()->count(), 0);
}

// The two links run the sign-up and forgot-password dialogs modally; the form is
// unchanged afterwards.
TEST_F(LoginWindowTest, LinksRunTheSignUpAndForgotPasswordDialogs) {
    auto dialog = Open();
    // These are the typed values that each dialog must leave as they were.
    Type(*dialog, "13800000001", "abc12345");
    const struct {
        CLinkButton* link;
        std::function<bool(QWidget*)> isExpected;
    } cases[] = {
        {dialog->RegisterLink(), [](QWidget* w) { return qobject_cast<CRegisterDlg*>(w) != nullptr; }},
        {dialog->ForgotLink(), [](QWidget* w) { return qobject_cast<CForgotPwd*>(w) != nullptr; }},
    };
    for (const auto& c : cases) {
        bool seen = false;
        // The link click does not return while its dialog runs modally. A timer polling every 10
        // ms finds the modal widget, records whether it is the expected dialog and rejects it,
        // which lets the click return. The login window itself is skipped in case it is the active
        // modal widget. The timer lives inside the loop and stops when it is destroyed at the end
        // of each pass.
        QTimer closer;
        closer.setInterval(10);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr || modal == dialog.get()) return;
            seen = c.isExpected(modal);
            if (auto* popup = qobject_cast<QDialog*>(modal)) popup->reject();
        });
        closer.start();
        QTest::mouseClick(c.link, Qt::LeftButton);
        EXPECT_TRUE(seen);
        EXPECT_TRUE(ShowsInputState(*dialog));
        EXPECT_EQ(dialog->AccountBox()->currentText(), QStringLiteral("13800000001"));
        EXPECT_EQ(dialog->PasswordEdit()->text(), QStringLiteral("abc12345"));
    }
}
