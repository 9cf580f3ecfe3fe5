// Every service operation against the sandbox service on free loopback ports.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QSignalSpy>
#include <fstream>
#include <iterator>

#include "SandboxService.h"
#include "ServiceTestSupport.h"
#include "service/HttpClient.h"
#include "service/LoginFetch.h"
#include "service/Rc4Hex.h"
#include "service/ServerRequest.h"
#include "service/ServiceReplies.h"
#include "service/UpdateManifest.h"

namespace {

class SandboxTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // A fatal failure in SetUp skips the test body, and the sandbox's error text is printed
        // with it.
        ASSERT_TRUE(sandbox_.Start(&error)) << error;
        demo_ = Request();
        demo_->SetAccount(sandbox_.DemoAccountId(), sandbox_.DemoPassword());
    }

    std::unique_ptr<ServerRequest> Request() const {
        auto request = std::make_unique<ServerRequest>(ConfigFor(sandbox_.BaseUrl(), sandbox_.LocationUrl()));
        request->SetClientVersion("1.0.0.0");
        return request;
    }

    // An administrative request of the sandbox; returns its reply.
    std::string Admin(const std::string& pathAndQuery) const {
        return HttpClient().Post(sandbox_.BaseUrl() + pathAndQuery);
    }

    // Logs in through LoginFetch and waits up to 20 seconds for requestComplete, whose first
    // argument carries the reply body; a failed start or a timeout returns a default LoginReply.
    LoginReply Login(const std::string& name, const std::string& password) const {
        LoginFetch fetch;
        // The spy exists before start, so an early emission of requestComplete is still recorded.
        QSignalSpy complete(&fetch, &LoginFetch::requestComplete);
        if (!fetch.start(Request()->LoginUrl(name, password)) || !complete.wait(20000)) return LoginReply();
        return ServiceReplies::ParseLoginReply(complete.at(0).at(0).toByteArray().toStdString());
    }

    // Reads the stored password straight from the sandbox's SQLite state file, opened read-only; a
    // failed open or an unknown user gives an empty string.
    std::string SubscriberPassword(const std::string& user) const {
        sqlite3* db = nullptr;
        std::string password;
        if (sqlite3_open_v2(sandbox_.StatePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* stmt = nullptr;
            sqlite3_prepare_v2(db, "select password from subscriber where username = ?1", -1, &stmt, nullptr);
            // SQLITE_TRANSIENT makes SQLite copy the name, so the binding does not depend on the
            // lifetime of user's buffer.
            sqlite3_bind_text(stmt, 1, user.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(stmt) == SQLITE_ROW) {
                // The column text is copied out before finalize, because after finalize SQLite's
                // pointer is no longer valid.
                password = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            }
            sqlite3_finalize(stmt);
        }
        // Close runs even when open failed, since sqlite3_open_v2 can hand back a handle on
        // failure; closing a null handle does nothing.
        sqlite3_close(db);
        return password;
    }

    // EXPECT rather than ASSERT lets a failed query record a failure and still return the
    // default-filled info.
    BalanceInfo Balance() {
        BalanceInfo info;
        std::string reason;
        EXPECT_EQ(demo_->SearchBalance(reason, info), 0) << reason;
        return info;
    }

    SandboxService sandbox_{ServiceSandboxOptions()};
    std::unique_ptr<ServerRequest> demo_;
};

TEST_F(SandboxTest, SignUpWithSmsCodeThenLogIn) {
    const std::string mobile = "13912345678";
    auto request = Request();
    std::string reason;
    EXPECT_EQ(request->CheckRegistStatus(mobile, reason), 0);
    EXPECT_EQ(request->RegisterUserSMS(mobile, "abc123", "123456", reason), 107);  // no code sent yet
    EXPECT_EQ(reason, "验证码错误");
    ASSERT_EQ(request->SendRegisterSMS(mobile, reason), 0) << reason;
    const std::string code = sandbox_.LastSmsCode(mobile);
    ASSERT_EQ(code.size(), 6u) << sandbox_.Log();
    std::string wrong = code;
    // The wrong code differs from the real one only in its last digit, raised by one with 9
    // wrapping to 0, so "123459" becomes "123450".
    wrong[5] = code[5] == '9' ? '0' : static_cast<char>(code[5] + 1);
    EXPECT_EQ(request->RegisterUserSMS(mobile, "abc123", wrong, reason), 107);
    EXPECT_EQ(request->RegisterUserSMS(mobile, "abc123", code, reason), 0) << reason;
    EXPECT_EQ(reason, "");
    // CheckRegistStatus answers 1 once the number is registered and 0 before, and a further code
    // request is then refused with 105.
    EXPECT_EQ(request->CheckRegistStatus(mobile, reason), 1);
    EXPECT_EQ(request->SendRegisterSMS(mobile, reason), 105);
    EXPECT_EQ(reason, "该手机号已注册");

    LoginReply byMobile = Login(mobile, "abc123");
    ASSERT_EQ(byMobile.status, 0);
    EXPECT_EQ(byMobile.mobile, mobile);
    EXPECT_FALSE(byMobile.displayEnabled);
    EXPECT_EQ(Login(byMobile.accountId, "abc123").status, 0);
    LoginReply refused = Login(mobile, "abc124");
    EXPECT_EQ(refused.status, 104);
    EXPECT_EQ(refused.reason, "账号或密码错误");
    // Kamailio checks SIP digests against the same password.
    EXPECT_EQ(SubscriberPassword(byMobile.accountId), "abc123");
}

TEST_F(SandboxTest, SignUpRefusals) {
    const std::string mobile = "13712345678";
    auto request = Request();
    std::string reason;
    // This number is refused with 106, while the well-formed one below gets a code.
    EXPECT_EQ(request->SendRegisterSMS("12345678901", reason), 106);
    ASSERT_EQ(request->SendRegisterSMS(mobile, reason), 0);
    const std::string code = sandbox_.LastSmsCode(mobile);
    EXPECT_EQ(request->RegisterUserSMS(mobile, "abc", code, reason), 109);  // too short
    // The refused sign-up leaves the number unregistered.
    EXPECT_EQ(request->CheckRegistStatus(mobile, reason), 0);
    // Five wrong codes use the code up.
    for (int i = 0; i < 5; ++i) request->RegisterUserSMS(mobile, "abc123", "x", reason);
    EXPECT_EQ(request->RegisterUserSMS(mobile, "abc123", code, reason), 108);
}

TEST_F(SandboxTest, WrongSignatureIsRefusedWithAReason) {
    AppConfig config = ConfigFor(sandbox_.BaseUrl());
    // The first character becomes 'y' if it was 'x' and 'x' otherwise, so the key surely differs
    // and every signature the forged request computes is wrong.
    config.signKey[0] = config.signKey[0] == 'x' ? 'y' : 'x';
    ServerRequest forged(config);
    forged.SetAccount(sandbox_.DemoAccountId(), sandbox_.DemoPassword());
    std::string reason;
    BalanceInfo balance;
    EXPECT_EQ(forged.CheckRegistStatus(sandbox_.DemoMobile(), reason), 101);
    EXPECT_EQ(reason, "签名错误");
    reason.clear();
    EXPECT_EQ(forged.SearchBalance(reason, balance), 101);  // a text result
    EXPECT_EQ(reason, "签名错误");
    EXPECT_EQ(forged.ManualDisplayPay(reason), 101);
    // The demo's own correctly signed query still shows the opening 25 yuan.
    EXPECT_EQ(Balance().balance, 25.0f);  // nothing was charged
}

TEST_F(SandboxTest, BalanceCallerIdDisplayAndAutomaticRenewal) {
    BalanceInfo start = Balance();
    EXPECT_FLOAT_EQ(start.balance, 25.0f);
    EXPECT_FLOAT_EQ(start.basicbalance, 20.0f);
    EXPECT_FLOAT_EQ(start.giftbalance, 5.0f);
    EXPECT_EQ(start.directCallTime, 30);
    EXPECT_EQ(start.vipvalidday, "30");
    EXPECT_EQ(start.display_vaild_date, "0天");
    EXPECT_EQ(start.valid_date.size(), 10u);

    std::string reason;
    // One manual purchase takes 8 yuan, from 25 down to 17, and gives 30 days of display, which
    // the next login reports as enabled.
    ASSERT_EQ(demo_->ManualDisplayPay(reason), 0) << reason;
    BalanceInfo bought = Balance();
    EXPECT_FLOAT_EQ(bought.balance, 17.0f);
    EXPECT_EQ(bought.display_vaild_date, "30天");
    EXPECT_EQ(Login(sandbox_.DemoMobile(), sandbox_.DemoPassword()).displayEnabled, true);
    DisplayInfo display;
    ASSERT_EQ(demo_->SearchDisplayValidDay(reason, display), 0);
    EXPECT_EQ(display.autopay, "off");
    EXPECT_EQ(display.validDate.size(), 10u);
    ASSERT_EQ(demo_->AutoDisplayPay("on", reason), 0);
    ASSERT_EQ(demo_->SearchDisplayValidDay(reason, display), 0);
    EXPECT_EQ(display.autopay, "on");
    // An operator other than "on", here "maybe", is refused with 102.
    EXPECT_EQ(demo_->AutoDisplayPay("maybe", reason), 102);

    // 31 days on: the display period renews itself for 8 yuan; VIP has run out.
    EXPECT_NE(Admin("sandbox/advance_clock?days=31").find("\"result\":0"), std::string::npos);
    BalanceInfo renewed = Balance();
    // Renewal took 8 from 17, leaving 9, and added 30 days to the 30 bought; 60 days less the 31
    // that passed leaves 29.
    EXPECT_FLOAT_EQ(renewed.balance, 9.0f);
    EXPECT_EQ(renewed.display_vaild_date, "29天");
    EXPECT_EQ(renewed.vipvalidday, "");

    // 9 less 8 leaves 1 yuan, and 29 plus 30 days gives 59.
    ASSERT_EQ(demo_->ManualDisplayPay(reason), 0);  // renewal by hand: 30 more days
    EXPECT_EQ(Balance().display_vaild_date, "59天");
    EXPECT_EQ(demo_->ManualDisplayPay(reason), 112);  // 1 yuan left
    EXPECT_EQ(reason, "余额不足，请先充值");
    EXPECT_FLOAT_EQ(Balance().balance, 1.0f);

    // With automatic renewal on and too little money, the period lapses.
    EXPECT_NE(Admin("sandbox/advance_clock?days=60").find("\"result\":0"), std::string::npos);
    // The 59 days run out within the 60, and with 1 yuan the 8-yuan renewal cannot be paid.
    EXPECT_EQ(Balance().display_vaild_date, "0天");
}

TEST_F(SandboxTest, CallsAreBilledPerStartedMinute) {
    const std::string account = sandbox_.DemoAccountId();
    // 61 seconds bill as 2 started minutes, taking the included minutes from 30 down to 28.
    EXPECT_NE(Admin("sandbox/call_ended?account=" + account + "&seconds=61").find("\"minutes\":2"),
              std::string::npos);
    EXPECT_EQ(Balance().directCallTime, 28);
    // A report without seconds is refused with 102, and one for an unknown account with 103.
    EXPECT_NE(Admin("sandbox/call_ended?account=" + account).find("\"result\":102"), std::string::npos);
    EXPECT_NE(Admin("sandbox/call_ended?account=99999&seconds=5").find("\"result\":103"), std::string::npos);

    // The gateway's report: a JSON body naming the caller's SIP address; a repeated
    // report of the same call is billed once.
    const std::string report = "{\"caller\":\"sip:" + account +
                               "@127.0.0.1\",\"callee\":\"013800000000\",\"callId\":\"c1\","
                               "\"seconds\":1800,\"durationMs\":1799500}";
    std::string reply;
    ASSERT_TRUE(HttpPostJson(sandbox_.BaseUrl() + "sandbox/call_ended", report, &reply));
    // 1800 seconds bill as 30 minutes; the second report with the same callId is marked duplicate
    // and not billed again.
    EXPECT_NE(reply.find("\"minutes\":30"), std::string::npos) << reply;
    ASSERT_TRUE(HttpPostJson(sandbox_.BaseUrl() + "sandbox/call_ended", report, &reply));
    EXPECT_NE(reply.find("\"duplicate\":true"), std::string::npos) << reply;
    BalanceInfo after = Balance();
    // Only 28 included minutes were left, so the count stops at zero.
    EXPECT_EQ(after.directCallTime, 0);
    EXPECT_FLOAT_EQ(after.balance, 24.8f);  // 30 minutes: 28 included, 2 at 0.10 yuan
}

TEST_F(SandboxTest, PasswordChangeAndRecovery) {
    std::string reason;
    // ResetPassword returns only a status, so there is no reason to check.
    ASSERT_EQ(demo_->ResetPassword("newpass9"), 0);
    EXPECT_EQ(SubscriberPassword(sandbox_.DemoAccountId()), "newpass9");
    BalanceInfo info;
    EXPECT_EQ(demo_->SearchBalance(reason, info), 104);  // still holds the old password
    demo_->SetAccount(sandbox_.DemoAccountId(), "newpass9");
    EXPECT_EQ(demo_->SearchBalance(reason, info), 0);
    EXPECT_EQ(Login(sandbox_.DemoMobile(), "newpass9").status, 0);

    auto stale = Request();
    stale->SetAccount(sandbox_.DemoAccountId(), "wrongold1");
    // With a wrong old password the change is refused with 111.
    EXPECT_EQ(stale->ResetPassword("another1"), 111);
    // "bad!" gets 109, the same code sign-up gives a too-short password.
    EXPECT_EQ(demo_->ResetPassword("bad!"), 109);

    reason = "kept";
    ASSERT_EQ(demo_->FindPassword(sandbox_.DemoMobile(), reason), 0);
    EXPECT_EQ(reason, "kept");
    // The recovery SMS carries the account id and the current password.
    std::string sms = sandbox_.LastSms(sandbox_.DemoMobile());
    EXPECT_NE(sms.find(sandbox_.DemoAccountId()), std::string::npos) << sms;
    EXPECT_NE(sms.find("newpass9"), std::string::npos) << sms;
    // An unregistered number gets 110, with a reason.
    EXPECT_EQ(demo_->FindPassword("13612345678", reason), 110);
    EXPECT_EQ(reason, "该手机号没有注册");
}

TEST_F(SandboxTest, VersionCheckAndSignedInstaller) {
    std::string reason;
    VersionInfo version;
    ASSERT_EQ(demo_->CheckVersion(reason, version), 0) << reason;
    EXPECT_EQ(version.version, "1.0.0.1");
    EXPECT_FALSE(version.description.empty());
    // rfind from position 0 matches only at the start, so this checks that the download is served
    // by this sandbox.
    ASSERT_EQ(version.downUrl.rfind(sandbox_.BaseUrl(), 0), 0u) << version.downUrl;

    std::string file, manifestText;
    ASSERT_TRUE(HttpGet(version.downUrl, &file));
    ASSERT_TRUE(HttpGet(version.downUrl + ".sig", &manifestText));
    EXPECT_GT(file.size(), 1024u);
    ASSERT_EQ(sandbox_.PublisherKey().size(), 64u);
    // The client configuration written by the sandbox names this instance and its key.
    std::ifstream in(sandbox_.ClientConfigPath(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    AppConfig client = AppConfig::FromText(text);
    EXPECT_EQ(client.publisherKey, sandbox_.PublisherKey());
    EXPECT_EQ(client.baseUrl, sandbox_.BaseUrl());
    EXPECT_EQ(client.locationUrl, sandbox_.LocationUrl());
    // The manifest beside the file signs the offered version, its size and SHA-256.
    UpdateManifest::Manifest manifest;
    // Verification gets the publisher key, the offered version and the installed version. The
    // second call differs only in the third value, now equal to the offered one, and is refused.
    ASSERT_TRUE(
        UpdateManifest::Verify(manifestText, {client.publisherKey, "1.0.0.1", "1.0.0.0"}, &manifest, &reason))
        << reason;
    EXPECT_EQ(manifest.size, file.size());
    EXPECT_EQ(manifest.sha256, UpdateManifest::Sha256Hex(file));
    EXPECT_FALSE(UpdateManifest::Verify(manifestText, {client.publisherKey, "1.0.0.1", "1.0.0.1"}, &manifest,
                                        &reason));
    std::string missing;
    // HttpGet reports false for a file the sandbox does not serve.
    EXPECT_FALSE(HttpGet(sandbox_.BaseUrl() + "download/other.txt", &missing));

    auto loggedOut = Request();
    loggedOut->SetAccount(sandbox_.DemoAccountId(), "wrongpass1");
    // The version check needs a valid login, so a wrong password gets 104.
    EXPECT_EQ(loggedOut->CheckVersion(reason, version), 104);
}

}  // namespace
