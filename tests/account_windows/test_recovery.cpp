/*
 * Drives the two password-recovery windows, the CForgotPwd pop-up and the CFindPwdDlg page,
 * through one RecoveryWindow view of the controls they share. Each WindowKind bundles a factory
 * with the two points where the windows' behaviour differs, and INSTANTIATE_TEST_SUITE_P runs
 * every TEST_P once per kind. A test types a number, clicks submit, then checks the label, focus,
 * captured message boxes, the sandbox's SMS and the request count. Failure cases install a
 * ServerRequest aimed at a ScriptedServer on the app singleton. The RecoveryBoxes tests cover what
 * only one of the windows does.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AccountTestSupport.h"
#include "LoggedIn.h"
#include "ScriptedServer.h"
#include "account/FindPwdDlg.h"
#include "account/ForgotPwd.h"
#include "controls/GdipButton.h"
#include "controls/LinkButton.h"

namespace {

// The two recovery windows seen through what they share.
struct RecoveryWindow {
    // Owns the window; the raw pointers below come from its accessors and are used only while this
    // holds it.
    std::unique_ptr<QWidget> window;
    CButtonEdit* box;
    CStaticEx* label;
    QWidget* submit;
    QWidget* appeal;
};

// failureTitle is the message-box title expected when the SMS step fails; closesAfterSuccess says
// whether the window hides once the SMS is sent.
struct WindowKind {
    const char* name;
    std::function<RecoveryWindow()> make;
    const char* failureTitle;
    bool closesAfterSuccess;
};

// GoogleTest finds this by argument-dependent lookup and prints a parameter as its name instead of
// raw bytes.
void PrintTo(const WindowKind& kind, std::ostream* out) {
    *out << kind.name;
}

RecoveryWindow MakeForgot() {
    auto dlg = std::make_unique<CForgotPwd>(TestServices());
    // window starts null because the accessors must be called through the typed dlg before
    // ownership moves into the QWidget pointer.
    RecoveryWindow w{nullptr, dlg->NumberEdit(), dlg->MessageLabel(), dlg->SubmitButton(), dlg->AppealLink()};
    w.window = std::move(dlg);
    w.window->show();
    return w;
}

RecoveryWindow MakeFindPage() {
    auto page = std::make_unique<CFindPwdDlg>(TestServices());
    RecoveryWindow w{nullptr, page->NumberEdit(), page->MessageLabel(), page->SubmitButton(),
                     page->AppealLink()};
    w.window = std::move(page);
    w.window->show();
    return w;
}

// The pop-up titles failure boxes "错误" and hides after success; the page uses "提示" and stays open.
const WindowKind kKinds[] = {
    {"ForgotPwd", MakeForgot, "错误", true},
    {"FindPwdDlg", MakeFindPage, "提示", false},
};

class RecoveryTest : public testing::TestWithParam<WindowKind> {
protected:
    void SetUp() override { UseSandboxService(); }
};

// Empty, second digit 2 and ten digits are all refused locally: a fresh window per case, the
// message in the label, focus back in the box and no request sent.
TEST_P(RecoveryTest, ChecksTheNumberBeforeAskingTheService) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "请填写手机号"},
        {"12812345678", "手机号格式不正确"},
        {"1381380000", "手机号格式不正确"},
    };
    for (const auto& [number, message] : cases) {
        SCOPED_TRACE(number);
        RecoveryWindow w = GetParam().make();
        Type(w.box, QString::fromUtf8(number));
        // Counted after typing and before the click, so only requests made by submit would change
        // it.
        const size_t requests = RequestCount();
        Click(w.submit);
        EXPECT_EQ(Text(w.label), message);
        EXPECT_EQ(w.window->focusWidget(), w.box);
        EXPECT_EQ(RequestCount(), requests);
    }
}

TEST_P(RecoveryTest, UnregisteredNumberGetsNoSms) {
    RecoveryWindow w = GetParam().make();
    const std::string number = "15012345678";
    Type(w.box, QString::fromStdString(number));
    // Created before the click so it records every box the submit shows.
    MessageBoxAnswerer boxes;
    Click(w.submit);
    EXPECT_EQ(Text(w.label), "该手机号没有注册");
    EXPECT_EQ(Sandbox().LastSms(number), "");
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_TRUE(w.window->isVisible());
}

// On success both kinds show one "提示" box and clear the label; the SMS must hold the demo account
// id and password.
TEST_P(RecoveryTest, SendsAccountAndPasswordBySms) {
    RecoveryWindow w = GetParam().make();
    const std::string mobile = Sandbox().DemoMobile();
    Type(w.box, QString::fromStdString(mobile));
    MessageBoxAnswerer boxes;
    Click(w.submit);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].title.toStdString(), "提示");
    EXPECT_EQ(boxes.seen[0].text.toStdString(), "Quelmi号和密码已经以短信方式发送到您的手机，请注意查收");
    const std::string sms = Sandbox().LastSms(mobile);
    EXPECT_NE(sms.find(Sandbox().DemoAccountId()), std::string::npos) << sms;
    EXPECT_NE(sms.find(Sandbox().DemoPassword()), std::string::npos) << sms;
    EXPECT_EQ(Text(w.label), "");
    // With closesAfterSuccess true the window must be hidden; the page stays visible and keeps the
    // typed number.
    EXPECT_EQ(w.window->isVisible(), !GetParam().closesAfterSuccess);
    if (!GetParam().closesAfterSuccess) {
        EXPECT_EQ(w.box->text().toStdString(), mobile);
    }
}

// A registration-check reply saying the number is registered, so the cases that use it get past
// the check to the SMS request.
static const char kRegistered[] = R"({"result":0,"reason":"","hadRegister":"y"})";

struct FailureCase {
    const char* name;
    const char* status;  // answer to the registration check; nullptr: no service at all
    const char* sms;     // answer to the SMS request
    const char* label;   // what the label under the box shows
    const char* box;     // the message box's text; nullptr: no box
};

// What a failure shows: the service's own reason when it gave one in plain words,
// otherwise a fixed text; never an empty box or a page of markup.
TEST_P(RecoveryTest, FailuresShowTheServiceReasonOrAFixedText) {
    // Failures of the registration check only set the label; failures of the SMS request leave the
    // label empty and show one box. For "SMS refused without a reason" the reason is "", so the
    // box falls back to "操作失败，请稍后再试".
    const FailureCase cases[] = {
        {"service out of reach", nullptr, nullptr, "网络连接失败，请稍后再试", nullptr},
        {"check answered by an error page", kHttpErrorPage, nullptr, "网络连接失败，请稍后再试", nullptr},
        {"check refused with a reason", R"({"result":106,"reason":"手机号格式错误"})", nullptr,
         "手机号格式错误", nullptr},
        {"SMS refused with a reason", kRegistered, R"({"result":"199","reason":"短信发送失败"})", "",
         "短信发送失败"},
        {"SMS refused without a reason", kRegistered, R"({"result":"199","reason":""})", "",
         "操作失败，请稍后再试"},
        {"SMS answered by an error page", kRegistered, kHttpErrorPage, "", "网络连接失败，请稍后再试"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, std::string>> routes;
        // Only the replies a case gives are routed.
        if (c.status != nullptr) routes.emplace_back("/mobile/Has_Register", c.status);
        if (c.sms != nullptr) routes.emplace_back("/mobile/find_password", c.sms);
        ScriptedServer service(routes);
        // An empty URL means the scripted server did not start.
        ASSERT_FALSE(service.Url().empty());
        AppConfig config = AppConfig::Get();
        // With no status reply the base URL goes to an address where nothing is expected to
        // answer, giving the "out of reach" case; the scripted server still runs but goes unused.
        config.baseUrl = c.status != nullptr ? service.Url() : "http://127.0.0.1:9/";
        // Installed on the app singleton before the window is made.
        CQuelmiApp::Instance()->SetServerRequest(std::make_unique<ServerRequest>(config));
        RecoveryWindow w = GetParam().make();
        // A well-formed number, so the local checks pass and the requests go out.
        Type(w.box, "13800138000");
        MessageBoxAnswerer boxes;
        Click(w.submit);
        EXPECT_EQ(Text(w.label), c.label);
        if (c.box == nullptr) {
            EXPECT_TRUE(boxes.seen.empty());
        } else {
            ASSERT_EQ(boxes.seen.size(), 1u);
            EXPECT_EQ(boxes.seen[0].title.toStdString(), GetParam().failureTitle);
            EXPECT_EQ(boxes.seen[0].text.toStdString(), c.box);
        }
        EXPECT_TRUE(w.window->isVisible());
    }
}

// The appeal link must open exactly one URL, under the configured home URL and ending in the
// online-help page.
TEST_P(RecoveryTest, AppealLinkOpensTheHelpPage) {
    RecoveryWindow w = GetParam().make();
    BrowserRecorder browser;
    Click(w.appeal);
    ASSERT_EQ(browser.opened.size(), 1u);
    const QString url = browser.opened[0].toString();
    EXPECT_TRUE(url.startsWith(QString::fromStdString(AppConfig::Get().homeUrl))) << url.toStdString();
    EXPECT_TRUE(url.endsWith("/about/help_online.html")) << url.toStdString();
}

// Test names end in the kind's name, for example
// Windows/RecoveryTest.AppealLinkOpensTheHelpPage/ForgotPwd.
INSTANTIATE_TEST_SUITE_P(Windows, RecoveryTest, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<WindowKind>& info) { return info.param.name; });

// The pop-up's box takes at most 11 digits and nothing else; the page's box takes any
// text, and a number that passes the rule is sent as typed.
TEST(RecoveryBoxes, PopupTakesElevenDigitsPageTakesAnyText) {
    UseSandboxService();
    CForgotPwd popup{TestServices()};
    popup.show();
    // Non-digits are dropped and input stops at 11 digits: the digits of "13a8-0013800099" are
    // 1380013800099, and the first 11 give 13800138000.
    Type(popup.NumberEdit(), "13a8-0013800099");
    EXPECT_EQ(popup.NumberEdit()->text().toStdString(), "13800138000");

    CFindPwdDlg page{TestServices()};
    page.show();
    Type(page.NumberEdit(), "13a8-0013800099");
    EXPECT_EQ(page.NumberEdit()->text().toStdString(), "13a8-0013800099");
}

// Return in the pop-up's box runs the same local check as the submit button.
TEST(RecoveryBoxes, PopupEnterActsAsSubmit) {
    UseSandboxService();
    CForgotPwd popup{TestServices()};
    popup.show();
    Type(popup.NumberEdit(), "12812345678");
    Key(popup.NumberEdit(), Qt::Key_Return);
    EXPECT_EQ(Text(popup.MessageLabel()), "手机号格式不正确");
}

// After a refused submit, ResetPage puts the hint text back as the box's text, empties the label
// and focuses the box.
TEST(RecoveryBoxes, PageResetPutsTheHintBackAndEmptiesTheMessage) {
    UseSandboxService();
    CFindPwdDlg page{TestServices()};
    page.show();
    Type(page.NumberEdit(), "12812345678");
    Click(page.SubmitButton());
    ASSERT_EQ(Text(page.MessageLabel()), "手机号格式不正确");
    page.ResetPage();
    EXPECT_TRUE(page.NumberEdit()->IsHintShown());
    EXPECT_EQ(page.NumberEdit()->text().toStdString(), "需要找回密码的手机号");
    EXPECT_EQ(Text(page.MessageLabel()), "");
    EXPECT_EQ(page.focusWidget(), page.NumberEdit());
}

// No sandbox here: closing sends no request, it only hides the pop-up with a Rejected result.
TEST(RecoveryBoxes, PopupCloseButtonRejects) {
    CForgotPwd popup{TestServices()};
    popup.show();
    Click(popup.CloseButton());
    EXPECT_FALSE(popup.isVisible());
    EXPECT_EQ(popup.result(), QDialog::Rejected);
}

}  // namespace
