// ServerRequest: the exact request of every operation, and the status, reason and
// log records of every failure path against a misbehaving server.
#include <gtest/gtest.h>

#include <functional>

#include "RawHttpServer.h"
#include "ServiceTestSupport.h"
#include "service/ServerRequest.h"

namespace {

// Fixed inputs shared by Call, the expected targets and the fixture's login.
const char kMobile[] = "13800138000";
const char kAccount[] = "10001";
const char kPassword[] = "abc123";

// One entry per ServerRequest operation, so tables can name the operation each case drives.
enum class Op {
    CheckRegistStatus,
    SendRegisterSMS,
    RegisterUserSMS,
    FindPassword,
    SearchBalance,
    ResetPassword,
    CheckVersion,
    SearchDisplayValidDay,
    AutoDisplayPay,
    ManualDisplayPay,
};

// Runs one operation with fixed arguments and returns its status. The info structs are locals
// whose contents are dropped, and ResetPassword takes no reason, so reason stays as the caller set
// it for that operation.
int Call(ServerRequest& request, Op op, std::string& reason) {
    BalanceInfo balance;
    VersionInfo version;
    DisplayInfo display;
    switch (op) {
        case Op::CheckRegistStatus:
            return request.CheckRegistStatus(kMobile, reason);
        case Op::SendRegisterSMS:
            return request.SendRegisterSMS(kMobile, reason);
        case Op::RegisterUserSMS:
            return request.RegisterUserSMS(kMobile, kPassword, "123456", reason);
        case Op::FindPassword:
            return request.FindPassword(kMobile, reason);
        case Op::SearchBalance:
            return request.SearchBalance(reason, balance);
        case Op::ResetPassword:
            return request.ResetPassword("newpw1");
        case Op::CheckVersion:
            return request.CheckVersion(reason, version);
        case Op::SearchDisplayValidDay:
            return request.SearchDisplayValidDay(reason, display);
        case Op::AutoDisplayPay:
            return request.AutoDisplayPay("on", reason);
        case Op::ManualDisplayPay:
            return request.ManualDisplayPay(reason);
    }
    // Reached only for a value outside Op; 99 is no status any case expects, so it would fail the
    // check.
    return 99;
}

class ServerRequestTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Start());
        // Keys of the tests' own, so the expected signatures below are plain values.
        AppConfig config = ConfigFor(server_.Url());
        config.signKey = "Quelmi-test-key17";
        config.signupKey = "signup-key-16chr";
        request_ = std::make_unique<ServerRequest>(config);
        request_->SetClientVersion("1.0.0.0");
        request_->SetAccount(kAccount, kPassword);
        // These transport timeouts bound the silent-server cases, where no reply comes.
        request_->SetHttpTimeouts(HttpClient::Timeouts{2000, 1500});
    }
    RawHttpServer server_;
    std::unique_ptr<ServerRequest> request_;
};

// The targets fix each path, the parameter order and constants such as pv=pc. Mobile operations
// sign with signMobile and account operations with signAccount, and SendRegisterSMS carries the
// host's address from LocalIpAddress where RegisterUserSMS sends 127.0.0.1.
TEST_F(ServerRequestTest, EveryOperationSendsItsPathAndParametersInOrder) {
    // Every operation gets the same reply; only the requests are checked.
    server_.SetReply(RawHttpServer::Json("{\"result\":0}"));
    // MD5 of "13800138000" and of "10001" followed by the key, MD5 of the password, and the
    // RC4 (hex) of the passwords under the sign-up key and the sign key, worked out apart from the code.
    const std::string signMobile = "c9e83b173d3efe567f9bddc41291bbb3";
    const std::string signAccount = "ba0999fa4c009b08d578319fb16efee7";
    const std::string pwdMd5 = "e99a18c428cb38d5f260853678922e03";
    struct Case {
        Op op;
        std::string target;
    } cases[] = {
        {Op::CheckRegistStatus,
         "/mobile/Has_Register?number=13800138000&sign=" + signMobile + "&pv=pc&v=1.0.0.0"},
        {Op::SendRegisterSMS,
         "/mobile/getMobileVerifyCode?phone=13800138000&ip=" + LocalIpAddress() + "&sign=" + signMobile},
        {Op::RegisterUserSMS,
         "/mobile/mobileRegVerifyCode?phone=13800138000&pwd=3A063F68846B"
         "&verifyCode=123456&invitedby=1&invitedflag=1&platfrom=pc&location=&ip=127.0.0.1"
         "&pform=pc&psystem=window&ptype=&cversion=1.0.0.0&sign=" +
             signMobile + "&invite=26828"},
        {Op::FindPassword, "/mobile/find_password?phone=13800138000&sign=" + signMobile},
        {Op::SearchBalance, "/mobile/search_account?newClient=1&account=10001&pwd=" + pwdMd5 +
                                "&sign=" + signAccount + "&pv=pc&v=1.0.0.0"},
        {Op::ResetPassword,
         "/mobile/change_password?uid=10001&oldpwd=C1D19F05F16A&newpwd=CED68B44B468&sign=" + signAccount +
             "&pv=pc&v=1.0.0.0&brandid=zq"},
        {Op::CheckVersion, "/mobile/upgrade?account=10001&pwd=" + pwdMd5 + "&sign=" + signAccount +
                               "&pv=pc&v=1.0.0.0&packageName=com.quelmi"},
        {Op::SearchDisplayValidDay, "/mobile/searchDisplayValidDate?account=10001&sign=" + signAccount},
        {Op::AutoDisplayPay, "/mobile/autoDisplayPay?account=10001&operator=on&sign=" + signAccount},
        {Op::ManualDisplayPay, "/mobile/manualDisplayPay?account=10001&sign=" + signAccount},
    };
    // Each Call is expected to send exactly one request, so the i-th recorded target belongs to
    // the i-th case.
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::string reason;
        Call(*request_, cases[i].op, reason);
        EXPECT_EQ(server_.Target(i), cases[i].target);
    }
    // LoginUrl returns the whole address, base URL included, where Target holds only the path and
    // query.
    EXPECT_EQ(request_->LoginUrl("13800138000", kPassword),
              server_.Url() + "mobile/login?account=13800138000&pwd=" + pwdMd5 + "&sign=" + signMobile +
                  "&pv=pc&v=1.0.0.0&invite=26828");
}

TEST_F(ServerRequestTest, ValuesAreEncodedAndSignedAsTyped) {
    server_.SetReply(RawHttpServer::Json("{\"result\":0,\"hadRegister\":\"n\"}"));
    std::string reason;
    // Sent raw, &, = and # would split or end the query; the target shows them percent-encoded.
    const std::string odd = "138&v=9#x";
    request_->CheckRegistStatus(odd, reason);
    EXPECT_EQ(server_.Target(0),
              "/mobile/Has_Register?number=138%26v%3D9%23x&sign="
              "a35a1f3af2c385b96a03e6d9d2484781&pv=pc&v=1.0.0.0");
}

TEST_F(ServerRequestTest, AccountOperationsNeedLogin) {
    // No SetAccount call, so this request has no login.
    ServerRequest loggedOut(ConfigFor(server_.Url()));
    LogCapture log;
    // Without a login, each account operation returns -1 and keeps reason; the checks after the
    // loop show that no request reached the server and nothing was logged.
    for (Op op : {Op::SearchBalance, Op::ResetPassword, Op::CheckVersion, Op::SearchDisplayValidDay,
                  Op::AutoDisplayPay, Op::ManualDisplayPay}) {
        std::string reason = "kept";
        EXPECT_EQ(Call(loggedOut, op, reason), -1);
        EXPECT_EQ(reason, "kept");
    }
    EXPECT_EQ(server_.RequestCount(), 0u);
    EXPECT_TRUE(log.Records().empty());
}

TEST_F(ServerRequestTest, RepliesAndFailurePaths) {
    const std::string html =
        RawHttpServer::Response(500, "Internal Server Error", "text/html", "<html>\n<h1>500</h1>\n</html>\n");
    // The 500 body with each line ending turned into CRLF, the form in which operations that
    // report an unparsable body put it into reason.
    const std::string htmlText = "<html>\r\n<h1>500</h1>\r\n</html>\r\n";
    // The 302 is not followed: its body reaches the parser and, for CheckRegistStatus, the reason.
    const std::string redirect =
        RawHttpServer::Response(302, "Found", "text/html", "<a href=\"/x\">moved</a>", "Location: /x\r\n");
    const std::string kKept = "\x01kept";  // reason must be left as it was
    struct Case {
        const char* name;
        Op op;
        std::string response;
        int status;
        std::string reason;
        // Reasons logged under module ServerRequest during the call, in order.
        std::vector<std::string> logs;  // module ServerRequest
    } cases[] = {
        {"html to FindPassword", Op::FindPassword, html, -1, htmlText, {"FindPassword json parse error"}},
        {"html to SearchBalance", Op::SearchBalance, html, -1, kKept, {"SearchBalance json parse error"}},
        {"redirect",
         Op::CheckRegistStatus,
         redirect,
         -1,
         "<a href=\"/x\">moved</a>\r\n",
         {"CheckRegistStatus json parse error"}},
        {"malformed json",
         Op::SendRegisterSMS,
         RawHttpServer::Json("{\"result\":0,"),
         -1,
         "{\"result\":0,\r\n",
         {"SendRegisterSMS json parse error"}},
        {"text for number",
         Op::CheckVersion,
         RawHttpServer::Json("{\"result\":\"0\"}"),
         -1,
         kKept,
         {"CheckVersion exception"}},
        {"text for number, payment",
         Op::AutoDisplayPay,
         RawHttpServer::Json("{\"result\":\"0\"}"),
         -1,
         kKept,
         {"AutoDisplayPay json parse error"}},
        {"text for number, purchase",
         Op::ManualDisplayPay,
         RawHttpServer::Json("{\"result\":\"0\"}"),
         -1,
         kKept,
         {"ManualDisplayPay json parse error"}},
        {"number for text",
         Op::SearchBalance,
         RawHttpServer::Json("{\"result\":0}"),
         -1,
         kKept,
         {"SearchBalance exception"}},
        {"no result",
         Op::RegisterUserSMS,
         RawHttpServer::Json("{\"reason\":\"x\"}"),
         -1,
         kKept,
         {"RegisterUserSMS exception"}},
        {"array root",
         Op::SearchDisplayValidDay,
         RawHttpServer::Json("[0]"),
         -1,
         kKept,
         {"SearchDisplayValidDay exception"}},
        {"wrong type hadRegister",
         Op::CheckRegistStatus,
         RawHttpServer::Json("{\"result\":0,\"hadRegister\":1}"),
         -1,
         kKept,
         {"CheckRegistStatus exception"}},
        {"refusal as number",
         Op::ManualDisplayPay,
         RawHttpServer::Json("{\"result\":112,\"reason\":\"余额不足，请先充值\"}"),
         112,
         "余额不足，请先充值",
         {}},
        {"refusal as text",
         Op::SearchBalance,
         RawHttpServer::Json("{\"result\":\"7\",\"reason\":\"稍后再试\"}"),
         7,
         "稍后再试",
         {}},
        {"text without a code",
         Op::FindPassword,
         RawHttpServer::Json("{\"result\":\"fail\",\"reason\":\"维护\"}"),
         -1,
         "维护",
         {}},
        {"zero code that is not 0",
         Op::FindPassword,
         RawHttpServer::Json("{\"result\":\"00\",\"reason\":\"r\"}"),
         -1,
         "r",
         {}},
        {"invalid UTF-8 reason",
         Op::SearchBalance,
         RawHttpServer::Json("{\"result\":\"5\",\"reason\":\"\xff\"}"),
         5,
         "",
         {}},
        {"registered",
         Op::CheckRegistStatus,
         RawHttpServer::Json("{\"result\":0,\"hadRegister\":\"y\"}"),
         1,
         "",
         {}},
        {"not registered",
         Op::CheckRegistStatus,
         RawHttpServer::Json("{\"result\":0,\"hadRegister\":\"n\"}"),
         0,
         "",
         {}},
        {"refused status check",
         Op::CheckRegistStatus,
         RawHttpServer::Json("{\"result\":3,\"reason\":\"r\",\"hadRegister\":\"y\"}"),
         3,
         "r",
         {}},
        {"find password keeps reason",
         Op::FindPassword,
         RawHttpServer::Json("{\"result\":\"0\",\"reason\":\"sent\"}"),
         0,
         kKept,
         {}},
        {"change password",
         Op::ResetPassword,
         RawHttpServer::Json("{\"result\":\"0\",\"reason\":\"ok\"}"),
         0,
         kKept,
         {}},
    };
    // An unparsable body goes into reason for FindPassword, CheckRegistStatus and SendRegisterSMS,
    // while SearchBalance keeps reason. A result of the wrong JSON type logs "exception", except
    // for AutoDisplayPay and ManualDisplayPay, which log "json parse error". A non-zero status
    // comes back with its reason, and a reason that is not valid UTF-8 becomes empty. hadRegister
    // maps "y" to 1 and "n" to 0 only when result is 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_.SetReply(c.response);
        LogCapture log;
        // Every case starts from kKept, so a case that expects it proves reason was not written.
        std::string reason = kKept;
        EXPECT_EQ(Call(*request_, c.op, reason), c.status);
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(log.Reasons("ServerRequest"), c.logs);
        // Every reply arrives over HTTP, even the 500 and the 302, so the transport layer logs
        // nothing.
        EXPECT_TRUE(log.Reasons("HttpClient").empty());
    }
}

// Two ways the transfer itself fails, each tried with an operation that puts the error in reason
// and one that keeps reason.
TEST_F(ServerRequestTest, TransportFailures) {
    RawHttpServer silent;
    ASSERT_TRUE(silent.Start());
    // In Silent mode the server leaves requests unanswered, so these calls end on the timeouts set
    // in SetUp.
    silent.SetMode(RawHttpServer::Mode::Silent);
    struct Case {
        const char* name;
        std::string baseUrl;
        Op op;
        bool reasonIsError;  // else the reason is left as it was
    } cases[] = {
        {"closed port", "http://127.0.0.1:" + std::to_string(RawHttpServer::ClosedPort()) + "/",
         Op::FindPassword, true},
        {"closed port, account", "http://127.0.0.1:" + std::to_string(RawHttpServer::ClosedPort()) + "/",
         Op::SearchBalance, false},
        {"never answers", silent.Url(), Op::CheckRegistStatus, true},
        {"never answers, account", silent.Url(), Op::CheckVersion, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // baseUrl is a public member, so the same logged-in request is pointed at each failing
        // address in turn.
        request_->baseUrl = c.baseUrl;
        LogCapture log;
        std::string reason = "kept";
        EXPECT_EQ(Call(*request_, c.op, reason), -1);
        std::vector<std::string> transport = log.Reasons("HttpClient");
        // Each failed transfer leaves exactly one HttpClient record, and its reason text is what
        // the mobile operations copy into reason.
        ASSERT_EQ(transport.size(), 1u);
        EXPECT_EQ(reason, c.reasonIsError ? transport[0] : "kept");
        std::string name = c.op == Op::FindPassword        ? "FindPassword"
                           : c.op == Op::SearchBalance     ? "SearchBalance"
                           : c.op == Op::CheckRegistStatus ? "CheckRegistStatus"
                                                           : "CheckVersion";
        // After the transport failure, ServerRequest also logs a json parse error for the
        // operation.
        EXPECT_EQ(log.Reasons("ServerRequest"), std::vector<std::string>{name + " json parse error"});
    }
}

// LocalIpAddress gives a dotted IPv4 address or an empty string, and a host without one skips the
// test.
TEST(LocalIpAddress, DottedIpv4OrEmpty) {
    std::string address = LocalIpAddress();
    if (address.empty()) GTEST_SKIP() << "this host has no IPv4 address";
    int parts[4];
    char end;
    // The trailing %c matches any character after the fourth number and raises the count to 5, so
    // exactly 4 means nothing follows.
    ASSERT_EQ(std::sscanf(address.c_str(), "%d.%d.%d.%d%c", &parts[0], &parts[1], &parts[2], &parts[3], &end),
              4)
        << address;
    // Each part must fit an octet, 0 to 255.
    for (int part : parts) EXPECT_TRUE(part >= 0 && part <= 255) << address;
}

}  // namespace
