#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ServiceTestSupport.h"
#include "service/ServiceFailure.h"

namespace {

struct FailureCase {
    const char* name;
    int status;
    std::string reason;
    const char* shown;
    bool logged;  // the raw reason went to the error log
};

// Only a service refusal in plain words reaches the user; everything else reads
// as a fixed text, and its raw reason is kept in the log.
TEST(ServiceFailureTest, ShownTextAndLog) {
    const std::string page = "<html>\r\n<body><h1>500 Internal Server Error</h1></body>\r\n</html>\r\n";
    const std::vector<FailureCase> cases = {
        {"refusal with its reason", 106, "手机号格式错误", "手机号格式错误", false},
        {"refusal without a reason", 199, "", "操作失败，请稍后再试", true},
        {"refusal of blanks", 199, "   ", "操作失败，请稍后再试", true},
        {"refusal in markup", 5, "<b>余额不足</b>", "操作失败，请稍后再试", true},
        {"refusal over two lines", 5, "余额\r\n不足", "操作失败，请稍后再试", true},
        {"refusal too long to show", 5, std::string(201, 'x'), "操作失败，请稍后再试", true},
        {"refusal just short enough", 5, std::string(200, 'x'), nullptr, false},
        {"cut connection", -1, "Failed to connect to 127.0.0.1 port 9: Connection refused",
         "网络连接失败，请稍后再试", true},
        {"error page", -1, page, "网络连接失败，请稍后再试", true},
        {"nothing at all", -1, "", "网络连接失败，请稍后再试", true},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        const std::string shown =
            ServiceFailure::UserText(c.status, c.reason, "RegisterDlg", "RegisterUserSMS");
        EXPECT_EQ(shown, c.shown != nullptr ? std::string(c.shown) : c.reason);
        const std::vector<std::string> reasons = log.Reasons("RegisterDlg");
        if (!c.logged) {
            EXPECT_TRUE(reasons.empty());
            continue;
        }
        ASSERT_EQ(reasons.size(), 1u);
        EXPECT_EQ(reasons[0], "RegisterUserSMS failed (" + std::to_string(c.status) +
                                  "): " + ServiceFailure::LogExcerpt(c.reason));
    }
}

TEST(ServiceFailureTest, LogExcerptIsOneBoundedLineOfWholeCharacters) {
    EXPECT_EQ(ServiceFailure::LogExcerpt("<p>\r\nbusy\t</p>"), "<p>  busy </p>");
    // 299 bytes of ASCII and then a three-byte character: cut before it, not inside.
    const std::string text = std::string(299, 'a') + "中文";
    EXPECT_EQ(ServiceFailure::LogExcerpt(text), std::string(299, 'a'));
    EXPECT_EQ(ServiceFailure::LogExcerpt(std::string(400, 'b')), std::string(300, 'b'));
}

}  // namespace
