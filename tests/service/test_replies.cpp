// Reading replies: the status convention, typed members and the login reply.
#include <gtest/gtest.h>

#include "ServiceTestSupport.h"
#include "service/ReplyReader.h"
#include "service/ServiceReplies.h"

namespace {

// Only an optional sign and decimal digits up to the first other character count, so "12abc" gives
// 12 and "+5" gives 5. "00", "-0", "0x1", an empty text, a leading space, a lone sign and a value
// beyond int such as 99999999999 all give -1, while 2147483647 still parses. The text "-1" yields
// the same -1 that every refused text yields.
TEST(ReplyReader, TextResultStatus) {
    struct Case {
        const char* result;
        int status;
    } cases[] = {
        {"0", 0},   {"7", 7},    {"-3", -3}, {"12abc", 12},       {"+5", 5},
        {"", -1},   {"abc", -1}, {"00", -1}, {"0x1", -1},         {"-0", -1},
        {" 7", -1}, {"-", -1},   {"-1", -1}, {"99999999999", -1}, {"2147483647", 2147483647},
    };
    for (const Case& c : cases) EXPECT_EQ(ReplyReader::TextResultStatus(c.result), c.status) << c.result;
}

// The text must start with an optional minus and at least one digit, and reading stops at the
// first other character, so "-1.25x" gives -1.25 and "7." gives 7. Without a leading digit, as in
// ".5", "abc" or an empty text, the value is 0.
TEST(ReplyReader, LeadingDecimal) {
    struct Case {
        const char* text;
        float value;
    } cases[] = {{"12.5", 12.5f}, {"3", 3.0f},   {"-1.25x", -1.25f}, {"0.50元", 0.5f},
                 {"", 0.0f},      {"abc", 0.0f}, {".5", 0.0f},       {"7.", 7.0f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(ReplyReader::LeadingDecimal(c.text), c.value) << c.text;
}

TEST(ReplyReader, Utf8Validity) {
    EXPECT_TRUE(ReplyReader::IsValidUtf8("天津 ok"));
    // Each of these byte sequences is malformed UTF-8 in a different way, and every one must be
    // refused.
    for (const char* bad : {"\xff", "\xe4\xb8", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80"}) {
        EXPECT_FALSE(ReplyReader::IsValidUtf8(bad));
    }
}

TEST(ServiceReplies, BalanceFilledOnlyOnSuccess) {
    LogCapture log;
    // Starting from a non-empty reason shows that success copies the reply's empty reason over it.
    std::string reason = "before";
    BalanceInfo info;
    // The money members arrive as text and directCallTime as a JSON integer, and the CRLF after
    // the object is accepted.
    std::string reply =
        "{\"result\":\"0\",\"reason\":\"\",\"basicbalance\":\"10.00\",\"balance\":\"12.5\",\"giftbalance\":"
        "\"2.50\",\"directCallTime\":12,\"vipvalidday\":\"30\",\"vip_validtime\":\"2030-01-01\","
        "\"display_vaild_date\":\"0天\",\"valid_date\":\"2030-06-30\"}\r\n";
    ASSERT_EQ(ServiceReplies::SearchBalance(reply, reason, info), 0);
    EXPECT_EQ(reason, "");
    EXPECT_FLOAT_EQ(info.balance, 12.5f);
    EXPECT_FLOAT_EQ(info.basicbalance, 10.0f);
    EXPECT_FLOAT_EQ(info.giftbalance, 2.5f);
    EXPECT_EQ(info.directCallTime, 12);
    EXPECT_EQ(info.vipvalidday, "30");
    EXPECT_EQ(info.display_vaild_date, "0天");
    EXPECT_EQ(info.valid_date, "2030-06-30");

    // A wrong type in any member fails the whole reply and leaves the values as they were.
    std::string bad = "{\"result\":\"0\",\"balance\":\"99\",\"directCallTime\":\"12\"}";
    // Only directCallTime is mistyped here, and the well-formed balance "99" beside it must still
    // not reach info.
    EXPECT_EQ(ServiceReplies::SearchBalance(bad, reason, info), -1);
    EXPECT_FLOAT_EQ(info.balance, 12.5f);
    EXPECT_EQ(log.Reasons("ServerRequest"), std::vector<std::string>{"SearchBalance exception"});
}

TEST(ServiceReplies, VersionAndDisplayValues) {
    std::string reason = "x";
    VersionInfo version;
    ASSERT_EQ(
        ServiceReplies::CheckVersion(
            "{\"result\":0,\"version\":\"1.0.0.2\",\"downUrl\":\"http://h/a.txt\",\"description\":\"新\"}",
            reason, version),
        0);
    EXPECT_EQ(version.version, "1.0.0.2");
    EXPECT_EQ(version.downUrl, "http://h/a.txt");
    EXPECT_EQ(version.description, "新");
    DisplayInfo display;
    ASSERT_EQ(ServiceReplies::SearchDisplayValidDay(
                  "{\"result\":0,\"validDate\":\"2030-01-01\",\"autopay\":\"on\"}", reason, display),
              0);
    EXPECT_EQ(display.validDate, "2030-01-01");
    EXPECT_EQ(display.autopay, "on");
}

// Login replies as services send them: ids and numbers as JSON integers, `result`
// as a number, refusals with "-1" or a word, and what some servers append.
TEST(ServiceReplies, LoginReply) {
    // usable tells whether the text was understood as a login reply at all; the unusable cases
    // expect status -1 and every text field empty.
    struct Case {
        const char* reply;
        bool usable;
        int status;
        const char* reason;
        const char* accountId;
        const char* mobile;
        bool display;
    } cases[] = {
        {"{\"result\":\"0\",\"zqid\":\"10001\",\"mobile\":\"13800138000\",\"isOpenDisplay\":\"on\"}", true, 0,
         "", "10001", "13800138000", true},
        {"{\"result\":\"0\",\"zqid\":\"10001\",\"isOpenDisplay\":\"off\"}", true, 0, "", "10001", "", false},
        {"{\"result\":\"0\",\"zqid\":10001,\"mobile\":13800138000}", true, 0, "", "10001", "13800138000",
         false},
        {"{\"result\":0,\"zqid\":\"10001\"}", true, 0, "", "10001", "", false},
        {"{\"result\":\"0\",\"zqid\":\"10001\"}  \r\n<!-- served by node 7 -->\n", true, 0, "", "10001", "",
         false},
        {"{\"result\":\"104\",\"reason\":\"账号或密码错误\"}", true, 104, "账号或密码错误", "", "", false},
        {"{\"result\":\"-1\",\"reason\":\"账号已冻结\"}", true, -1, "账号已冻结", "", "", false},
        {"{\"result\":-1,\"reason\":\"账号已冻结\"}", true, -1, "账号已冻结", "", "", false},
        {"{\"result\":\"error\",\"reason\":\"系统繁忙\"}", true, -1, "系统繁忙", "", "", false},
        {"{\"reason\":\"no result\"}", false, -1, "", "", "", false},
        {"<html>502</html>", false, -1, "", "", "", false},
        {"{\"result\":\"0\",\"zqid\":\"10001\"} trailing", false, -1, "", "", "", false},
        {"{\"result\":\"0\",\"zqid\":1.5}", false, -1, "", "", "", false},
        {"{\"result\":\"0\",\"zqid\":[10001]}", false, -1, "", "", "", false},
    };
    // zqid and mobile are accepted as text or as JSON integers and come back as text, and result
    // may be text or a number. A result text with no number in it, such as "error", gives status
    // -1, yet the reply stays usable and keeps its reason. Whitespace and an HTML comment after
    // the object are accepted. Other trailing text, a missing result, a non-JSON body, a
    // fractional id or an array id make the reply unusable. Only isOpenDisplay "on" sets
    // displayEnabled.
    for (const Case& c : cases) {
        LoginReply reply = ServiceReplies::ParseLoginReply(c.reply);
        EXPECT_EQ(reply.usable, c.usable) << c.reply;
        EXPECT_EQ(reply.status, c.status) << c.reply;
        EXPECT_EQ(reply.reason, c.reason) << c.reply;
        EXPECT_EQ(reply.accountId, c.accountId) << c.reply;
        EXPECT_EQ(reply.mobile, c.mobile) << c.reply;
        EXPECT_EQ(reply.displayEnabled, c.display) << c.reply;
    }
}

}  // namespace
