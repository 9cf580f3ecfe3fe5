/*
 * Checks, row by row, how AccountView::From turns a BalanceInfo into display texts and flags. Each
 * ViewCase sets the balance, call minutes, VIP days and caller-ID display date, and names the
 * texts and flags expected back. The row's name becomes the test name.
 */
#include <gtest/gtest.h>

#include "account/AccountView.h"

namespace {

struct ViewCase {
    const char* name;
    float balance;
    int minutes;
    const char* vipDays;
    const char* displayDate;
    const char* balanceText;
    const char* vipText;
    bool vip;
    const char* displayText;
    bool displayActive;
};

// The third row shows that the balance is rounded to cents: 12.345f comes out as "12.35". An empty
// VIP-days text gives the not-VIP text and vip false.
const ViewCase kViewCases[] = {
    {"VipAndDisplay", 3.5f, 12, "30", "12天", "3.50元(直拨12分钟)", "30天", true, "12天", true},
    {"NeitherVipNorDisplay", 0.0f, 0, "", "0天", "0.00元(直拨0分钟)", "您当前不是VIP", false,
     "您当前暂未开通去电显号", false},
    {"RoundsToCents", 12.345f, 7, "1", "0天", "12.35元(直拨7分钟)", "1天", true, "您当前暂未开通去电显号",
     false},
    // Only the exact "0天" means no caller-ID display; anything else is shown as it is.
    {"EmptyDisplayDateCountsAsActive", 1.0f, 0, "", "", "1.00元(直拨0分钟)", "您当前不是VIP", false, "",
     true},
};

class AccountViewTest : public testing::TestWithParam<ViewCase> {};

TEST_P(AccountViewTest, TextsAndFlags) {
    const ViewCase& c = GetParam();
    BalanceInfo info;
    info.balance = c.balance;
    info.directCallTime = c.minutes;
    info.vipvalidday = c.vipDays;
    info.display_vaild_date = c.displayDate;
    // The valid date is the same in every row and must come back unchanged.
    info.valid_date = "2027-01-31";
    const AccountView view = AccountView::From(info);
    EXPECT_EQ(view.balanceText.toStdString(), c.balanceText);
    EXPECT_EQ(view.validDate.toStdString(), "2027-01-31");
    EXPECT_EQ(view.vipText.toStdString(), c.vipText);
    EXPECT_EQ(view.vip, c.vip);
    EXPECT_EQ(view.displayText.toStdString(), c.displayText);
    EXPECT_EQ(view.displayActive, c.displayActive);
}

// The name callback returns the row's name as it is, so each name must be unique and made only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, AccountViewTest, testing::ValuesIn(kViewCases),
                         [](const testing::TestParamInfo<ViewCase>& info) { return info.param.name; });

}  // namespace
