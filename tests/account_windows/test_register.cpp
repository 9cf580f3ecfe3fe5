/*
 * Tests the sign-up dialog CRegisterDlg: local form checks, the verification-code request, the
 * sign-up itself, its links, and dragging of both account pop-ups. The RegisterTest fixture holds
 * one dialog with the agreement box checked; Box(i) and Messages() list the four boxes and their
 * four message labels in one order (number, code, password, repetition), which CheckCase's label
 * and focus indexes follow. Service answers are scripted by installing a ServerRequest aimed at a
 * ScriptedServer on the app singleton before a dialog is built. The full sign-up reads the real
 * code from the sandbox's SMS and confirms the account through the recovery SMS.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QMouseEvent>

#include "AccountTestSupport.h"
#include "LoggedIn.h"
#include "ScriptedServer.h"
#include "account/ForgotPwd.h"
#include "account/RegisterDlg.h"
#include "controls/GdipButton.h"
#include "controls/LinkButton.h"

namespace {

// The four texts in the order Fill types them.
struct RegisterForm {
    const char* number;
    const char* code;
    const char* password;
    const char* repeat;
};

// A sign-up dialog shown over the sandbox service, "已阅读并同意" checked.
class RegisterTest : public testing::Test {
protected:
    // dlg is a member and is already built when SetUp runs, so only requests made after
    // UseSandboxService are affected by it. The agreement box is checked because unchecked it
    // disables the register button.
    void SetUp() override {
        UseSandboxService();
        dlg.show();
        dlg.AgreeBox()->setChecked(true);
    }
    // Index 0 to 3 in the order number, code, password, repetition; no other index is valid.
    CButtonEdit* Box(int i) const {
        CButtonEdit* boxes[] = {dlg.NumberEdit(), dlg.CodeEdit(), dlg.PasswordEdit(), dlg.RepeatEdit()};
        return boxes[i];
    }
    void Fill(const RegisterForm& form) {
        const char* texts[] = {form.number, form.code, form.password, form.repeat};
        for (int i = 0; i < 4; ++i) Type(Box(i), QString::fromUtf8(texts[i]));
    }
    // Same order as Box, so an index into this vector names the label under box i.
    std::vector<std::string> Messages() const {
        return {Text(dlg.NumberMessage()), Text(dlg.CodeMessage()), Text(dlg.PasswordMessage()),
                Text(dlg.RepeatMessage())};
    }
    CRegisterDlg dlg{TestServices()};
};

// label and focus are Box indexes; focus -1 means the test does not check focus.
struct CheckCase {
    const char* name;
    RegisterForm form;
    int label;  // 0 number, 1 code, 2 password, 3 repetition
    const char* message;
    int focus;  // the box that gets the focus; -1: none asked for
};

// Checks run in order (number, code length exactly 6, password length 6 to 15, repetition length,
// then equality) and only the first failure is shown. "five-digit code, whatever the passwords"
// also has bad passwords, yet only the code label is set. "long password" is 16 characters, one
// over the limit.
const CheckCase kChecks[] = {
    {"empty number", {"", "123456", "abc123", "abc123"}, 0, "请输入要注册的手机号", 0},
    {"second digit 2", {"12812345678", "123456", "abc123", "abc123"}, 0, "手机号格式错误", 0},
    {"ten digits", {"1381234567", "123456", "abc123", "abc123"}, 0, "手机号格式错误", 0},
    {"five-digit code, whatever the passwords", {"13812345678", "12345", "abc", ""}, 1, "请输入6位验证码", 1},
    {"seven-digit code", {"13812345678", "1234567", "abc123", "abc123"}, 1, "请输入6位验证码", 1},
    {"empty password", {"13812345678", "123456", "", "abc123"}, 2, "密码不能为空", 2},
    {"short password", {"13812345678", "123456", "abc12", "abc12"}, 2, "请输入6-15位的密码", 2},
    {"long password", {"13812345678", "123456", "abcdefghij123456", "abc123"}, 2, "请输入6-15位的密码", 2},
    {"empty repetition", {"13812345678", "123456", "abc123", ""}, 3, "请输入6-15位的密码", 3},
    {"short repetition", {"13812345678", "123456", "abc123", "abc12"}, 3, "请输入6-15位的密码", 3},
    {"different repetition", {"13812345678", "123456", "abc123", "abc124"}, 3, "两次输入的密码不一致", -1},
};

class RegisterCheckTest : public RegisterTest, public testing::WithParamInterface<CheckCase> {};

TEST_P(RegisterCheckTest, ShowsTheFirstFailedCheckAndSendsNothing) {
    const CheckCase& check = GetParam();
    Fill(check.form);
    const size_t requests = RequestCount();
    MessageBoxAnswerer boxes;
    Click(dlg.RegisterButton());
    // Four empty strings with only the failed label filled in, so every other label must stay
    // empty.
    std::vector<std::string> expected(4);
    expected[check.label] = check.message;
    EXPECT_EQ(Messages(), expected);
    if (check.focus >= 0) {
        EXPECT_EQ(dlg.focusWidget(), Box(check.focus));
    }
    EXPECT_EQ(RequestCount(), requests);
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_TRUE(dlg.isVisible());
}

// Case names contain spaces and commas, which GoogleTest does not accept in parameter names, so
// they go through CaseName.
INSTANTIATE_TEST_SUITE_P(Form, RegisterCheckTest, testing::ValuesIn(kChecks),
                         [](const testing::TestParamInfo<CheckCase>& info) {
                             return CaseName(info.param.name);
                         });

void PrintTo(const CheckCase& check, std::ostream* out) {
    *out << check.name;
}

// The code request checks the number the same way, before asking anything.
TEST_F(RegisterTest, CodeRequestChecksTheNumberFirst) {
    // A fresh dialog per case, agreement left unchecked: the code button still runs the first two
    // number checks and sends nothing when they fail.
    const std::pair<const char*, const char*> cases[] = {{"", "请输入要注册的手机号"},
                                                         {"12812345678", "手机号格式错误"}};
    for (const auto& [number, message] : cases) {
        CRegisterDlg form{TestServices()};
        form.show();
        Type(form.NumberEdit(), QString::fromUtf8(number));
        const size_t requests = RequestCount();
        Click(form.CodeButton());
        EXPECT_EQ(Text(form.NumberMessage()), message);
        EXPECT_EQ(form.focusWidget(), form.NumberEdit());
        EXPECT_EQ(RequestCount(), requests);
    }
}

// An unchecked agreement disables the register button; neither the click nor Return in the
// repetition box may send a request or show a box.
TEST_F(RegisterTest, WithoutAgreementNeitherButtonNorEnterSendsAnything) {
    dlg.AgreeBox()->setChecked(false);
    EXPECT_FALSE(dlg.RegisterButton()->isEnabled());
    Fill({"13812345678", "123456", "abc123", "abc123"});
    const size_t requests = RequestCount();
    MessageBoxAnswerer boxes;
    Click(dlg.RegisterButton());
    Key(dlg.RepeatEdit(), Qt::Key_Return);
    EXPECT_EQ(RequestCount(), requests);
    EXPECT_TRUE(boxes.seen.empty());

    // Checked again, Enter in any box acts as "注册": a wrong code is refused by the service.
    dlg.AgreeBox()->setChecked(true);
    EXPECT_TRUE(dlg.RegisterButton()->isEnabled());
    Key(dlg.RepeatEdit(), Qt::Key_Return);
    EXPECT_GT(RequestCount(), requests);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].title.toStdString(), "提示");
    EXPECT_FALSE(boxes.seen[0].text.isEmpty());
    EXPECT_TRUE(dlg.isVisible());
}

// The status check answers that the number is registered, so exactly one request goes out and no
// code SMS is sent.
TEST_F(RegisterTest, RegisteredNumberGetsNoCode) {
    const std::string mobile = Sandbox().DemoMobile();
    Type(dlg.NumberEdit(), QString::fromStdString(mobile));
    const size_t requests = RequestCount();
    Click(dlg.CodeButton());
    EXPECT_EQ(Text(dlg.NumberMessage()), "该手机号已注册过");
    EXPECT_EQ(RequestCount(), requests + 1);  // the status check only
    EXPECT_EQ(Sandbox().LastSmsCode(mobile), "");
}

// What the code request shows for each answer of the service.
TEST(RegisterCodeRequest, ShowsTheServiceAnswer) {
    struct Case {
        const char* status;  // reply to the registration check
        const char* sms;     // reply to the code request
        const char* message;
    };
    const Case cases[] = {
        {R"({"result":0,"reason":"","hadRegister":"n"})", R"({"result":0,"reason":""})",
         "验证码已发送到该手机，请注意查收"},
        {R"({"result":0,"reason":"","hadRegister":"n"})", R"({"result":199,"reason":"短信通道繁忙"})",
         "短信通道繁忙"},
        {R"({"result":0,"reason":"","hadRegister":"y"})", R"({"result":0,"reason":""})", "该手机号已注册过"},
        // A refused or failed request: the service's plain reason, else a fixed text.
        {R"({"result":106,"reason":"手机号格式错误"})", R"({"result":0,"reason":""})", "手机号格式错误"},
        {"not json", R"({"result":0,"reason":""})", "网络连接失败，请稍后再试"},
        {kHttpErrorPage, R"({"result":0,"reason":""})", "网络连接失败，请稍后再试"},
        {R"({"result":0,"reason":"","hadRegister":"n"})", kHttpErrorPage, "网络连接失败，请稍后再试"},
        {R"({"result":0,"reason":"","hadRegister":"n"})", R"({"result":199,"reason":""})",
         "操作失败，请稍后再试"},
        {R"({"result":0,"reason":"","hadRegister":"n"})", R"({"result":199,"reason":"<p>busy</p>"})",
         "操作失败，请稍后再试"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // Both routes are always scripted, including for cases where the check should stop before
        // the code request.
        ScriptedServer service({{"/mobile/Has_Register", c.status}, {"/mobile/getMobileVerifyCode", c.sms}});
        ASSERT_FALSE(service.Url().empty());
        AppConfig config = AppConfig::Get();
        config.baseUrl = service.Url();
        CQuelmiApp::Instance()->SetServerRequest(std::make_unique<ServerRequest>(config));
        CRegisterDlg dlg{TestServices()};
        dlg.show();
        Type(dlg.NumberEdit(), "13912345678");
        Click(dlg.CodeButton());
        EXPECT_EQ(Text(dlg.NumberMessage()), c.message);
        // The code button is expected to be enabled after every answer, the success included.
        EXPECT_TRUE(dlg.CodeButton()->isEnabled());
    }
}

// A sign-up that fails without the service's word shows a fixed text in its box.
TEST(RegisterSignUp, FailureWithoutAReasonShowsAFixedText) {
    struct Case {
        const char* name;
        const char* answer;  // nullptr: nothing listens
        const char* text;
    };
    const Case cases[] = {
        {"no connection", nullptr, "网络连接失败，请稍后再试"},
        {"error page", kHttpErrorPage, "网络连接失败，请稍后再试"},
        {"refused without a reason", R"({"result":5,"reason":""})", "操作失败，请稍后再试"},
        {"refused with a reason", R"({"result":5,"reason":"验证码错误"})", "验证码错误"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The "no connection" case still starts a server, with a "{}" reply, but the base URL
        // below points away from it.
        const std::string answer = c.answer != nullptr ? c.answer : "{}";
        ScriptedServer service({{std::string("/mobile/mobileRegVerifyCode"), answer}});
        ASSERT_FALSE(service.Url().empty());
        AppConfig config = AppConfig::Get();
        config.baseUrl = c.answer != nullptr ? service.Url() : "http://127.0.0.1:9/";
        CQuelmiApp::Instance()->SetServerRequest(std::make_unique<ServerRequest>(config));
        CRegisterDlg dlg{TestServices()};
        dlg.show();
        dlg.AgreeBox()->setChecked(true);
        // A form that passes every local check, so the click reaches the service; the agreement
        // box is checked above because this test has no fixture.
        const char* texts[] = {"13912345678", "123456", "secret12", "secret12"};
        CButtonEdit* boxes[] = {dlg.NumberEdit(), dlg.CodeEdit(), dlg.PasswordEdit(), dlg.RepeatEdit()};
        for (int i = 0; i < 4; ++i) Type(boxes[i], QString::fromUtf8(texts[i]));
        MessageBoxAnswerer answerer;
        Click(dlg.RegisterButton());
        ASSERT_EQ(answerer.seen.size(), 1u);
        EXPECT_EQ(answerer.seen[0].title.toStdString(), "提示");
        EXPECT_EQ(answerer.seen[0].text.toStdString(), c.text);
        EXPECT_TRUE(dlg.isVisible());
    }
}

// The whole sign-up: a code is requested, read back from the sandbox SMS, refused once with a
// wrong value, then accepted.
TEST_F(RegisterTest, SignsUpWithTheCodeFromTheSms) {
    const std::string mobile = "13912345678";
    Type(dlg.NumberEdit(), QString::fromStdString(mobile));
    Click(dlg.CodeButton());
    EXPECT_EQ(Text(dlg.NumberMessage()), "验证码已发送到该手机，请注意查收");
    const std::string code = Sandbox().LastSmsCode(mobile);
    ASSERT_EQ(code.size(), 6u);

    // A wrong code: the service's reason in a box, the dialog stays.
    const std::string wrong = code == "000000" ? "111111" : "000000";
    // The empty number leaves the number typed above in place; the other three boxes are still
    // empty here.
    Fill({"", wrong.c_str(), "secret12", "secret12"});
    MessageBoxAnswerer boxes;
    Click(dlg.RegisterButton());
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text.toStdString(), "验证码错误");
    EXPECT_TRUE(dlg.isVisible());

    // Cleared first so the right code replaces the wrong one.
    dlg.CodeEdit()->clear();
    Type(dlg.CodeEdit(), QString::fromStdString(code));
    Click(dlg.RegisterButton());
    ASSERT_EQ(boxes.seen.size(), 2u);
    EXPECT_EQ(boxes.seen[1].title.toStdString(), "提示");
    EXPECT_EQ(boxes.seen[1].text.toStdString(), "注册成功");
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);

    // The account exists with the chosen password (the recovery SMS tells it).
    std::string reason;
    // A registered number gives 1 from the status check; FindPassword returning 0 has the sandbox
    // send the recovery SMS, which must quote the chosen password.
    EXPECT_EQ(CQuelmiApp::Instance()->serverRequest()->CheckRegistStatus(mobile, reason), 1);
    ASSERT_EQ(CQuelmiApp::Instance()->serverRequest()->FindPassword(mobile, reason), 0);
    EXPECT_NE(Sandbox().LastSms(mobile).find("密码是secret12。"), std::string::npos)
        << Sandbox().LastSms(mobile);
}

TEST_F(RegisterTest, LinksAndCloseButton) {
    BrowserRecorder browser;
    Click(dlg.TermsLink());
    ASSERT_EQ(browser.opened.size(), 1u);
    const std::string url = browser.opened[0].toString().toStdString();
    // rfind at position 0 matches only a prefix, so the URL must start with the home URL.
    EXPECT_EQ(url.rfind(AppConfig::Get().homeUrl, 0), 0u) << url;
    EXPECT_TRUE(QString::fromStdString(url).endsWith("/about/serviceclause.html")) << url;
    EXPECT_TRUE(dlg.isVisible());

    // The login link rejects and hides the dialog, so the close button is tried on a second one.
    Click(dlg.LoginLink());
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);

    CRegisterDlg other{TestServices()};
    other.show();
    Click(other.CloseButton());
    EXPECT_FALSE(other.isVisible());
    EXPECT_EQ(other.result(), QDialog::Rejected);
}

}  // namespace

namespace {

// Both account pop-ups follow the mouse dragged from any point of their surface.
TEST(AccountPopups, DragByAnyPoint) {
    // For each pop-up: a left press on the body, a move of (40, 25) in global coordinates and a
    // release; the window must shift by that offset.
    CRegisterDlg signUp{TestServices()};
    CForgotPwd forgot{TestServices()};
    for (QWidget* popup : {static_cast<QWidget*>(&signUp), static_cast<QWidget*>(&forgot)}) {
        popup->show();
        popup->move(100, 100);
        const QPoint start = popup->pos();
        // Near the lower-left corner, so the press lands on the window itself and not on a child
        // control.
        const QPointF local(5, popup->height() - 5);  // the body, away from every control
        const QPointF global = popup->mapToGlobal(local);
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(popup, &press);
        const QPointF moved = global + QPointF(40, 25);
        // Local positions are recomputed from the global point because the window may already have
        // moved when the later events arrive.
        QMouseEvent move(QEvent::MouseMove, popup->mapFromGlobal(moved), moved, Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(popup, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, popup->mapFromGlobal(moved), moved, Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(popup, &release);
        EXPECT_EQ(popup->pos() - start, QPoint(40, 25)) << popup->metaObject()->className();
    }
}

}  // namespace
