/*
 * Tests AccountSession against a minimal AppServices that keeps a real SQLite login database
 * inside a TempHome. A password change must reach the session, the ServerRequest and the
 * remembered login row, with the stored password depending on the remember flags. With FullDisk
 * making writes fail, a login or a password change must set RememberFailed and leave the earlier
 * row untouched, and a later write with space clears the flag.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "FullDisk.h"
#include "TempHome.h"
#include "app/AccountSession.h"
#include "app/AppServices.h"
#include "service/ServerRequest.h"
#include "sqlite/SqliteDB.h"
#include "stores/LoginStore.h"

namespace {

// The process-wide services of a run without a telephony engine or windows.
class Services : public AppServices {
public:
    // No telephony engine and no windows: StartEngine fails, and the engine and main window are
    // null.
    explicit Services(const std::string& dataDir) : dataDir_(dataDir) {}
    ServerRequest* serverRequest() const override { return &request_; }
    PjsuaApp* pjsuaApp() const override { return nullptr; }
    bool StartEngine() override { return false; }
    void DestroyPjsuaApp(bool) override {}
    SqliteDB& loginDb() override { return loginDb_; }
    SqliteDB& areaCodeDb() override { return areaCodeDb_; }
    const std::string& dataDir() const override { return dataDir_; }
    const std::string& version() const override { return version_; }
    void MarkFrontWindow(QWidget*) override {}
    void UnmarkFrontWindow() override {}
    QWidget* mainWindow() const override { return nullptr; }

private:
    // mutable because serverRequest() is const but hands out a non-const pointer.
    mutable ServerRequest request_;
    SqliteDB loginDb_;
    SqliteDB areaCodeDb_;
    std::string dataDir_;
    std::string version_ = "1.0.0.0";
};

struct RememberCase {
    const char* name;
    bool rememberPwd;
    bool autoLogin;
    const char* storedAfter;  // the remembered row's password after the change
};

void PrintTo(const RememberCase& c, std::ostream* os) {
    *os << c.name;
}

class PasswordChangeTest : public testing::TestWithParam<RememberCase> {};

// A password change reaches the service client and the remembered login, which
// keeps a password only when it remembers one.
TEST_P(PasswordChangeTest, ReachesServiceClientAndRememberedLogin) {
    const RememberCase& c = GetParam();
    TempHome home;  // the password key and the data folder
    Services services(home.Path() + "/data");
    ASSERT_TRUE(services.loginDb().OpenLoginDb(home.Path() + "/loginInfo.db"));
    AccountSession session(services);

    AccountLogin login;
    login.loginName = "13800138000";
    login.accountId = "10001";
    login.mobile = "13800138000";
    login.password = "Old12345";
    login.rememberPwd = c.rememberPwd;
    login.autoLogin = c.autoLogin;
    // Open must succeed, in any state but Failed, before ChangePassword has a session to change.
    ASSERT_NE(session.Open(login), SqliteDB::ContactDbState::Failed);

    EXPECT_TRUE(session.ChangePassword("New67890"));
    EXPECT_EQ(session.password(), "New67890");
    EXPECT_EQ(services.serverRequest()->password, "New67890");
    const std::optional<RememberedLogin> row = LoginStore(services.loginDb()).Find("13800138000");
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->password, c.storedAfter);
    // The row counts as remembering the password when either flag is set.
    EXPECT_EQ(row->rememberPwd, c.rememberPwd || c.autoLogin);
    EXPECT_EQ(row->autoLogin, c.autoLogin);
}

// NotRemembered still keeps a row, but with an empty password.
const RememberCase kRememberCases[] = {
    {"Remembered", true, false, "New67890"},
    {"AutoLogin", true, true, "New67890"},
    {"NotRemembered", false, false, ""},
};

INSTANTIATE_TEST_SUITE_P(Logins, PasswordChangeTest, testing::ValuesIn(kRememberCases),
                         [](const testing::TestParamInfo<RememberCase>& info) { return info.param.name; });

// A remembered login the disk cannot take (at login, after a password change)
// is reported, and what was remembered before stays as it was.
TEST(RememberedLoginTest, ARowTheDiskCannotTakeIsReportedAndTheOldOneStays) {
    TempHome home;
    FullDisk disk;
    ASSERT_TRUE(disk.Registered());
    Services services(home.Path() + "/data");
    const std::string path = home.Path() + "/loginInfo.db";
    ASSERT_TRUE(services.loginDb().OpenLoginDb(path));
    AccountSession session(services);
    AccountLogin login;
    login.loginName = "13800138000";
    login.accountId = "10001";
    login.mobile = "13800138000";
    login.password = "Old12345";
    login.rememberPwd = true;
    ASSERT_NE(session.Open(login), SqliteDB::ContactDbState::Failed);
    EXPECT_FALSE(session.RememberFailed());
    // A missing row reads as "(no row)", so the comparison fails visibly instead of matching an
    // empty password.
    const auto remembered = [&services] {
        const std::optional<RememberedLogin> row = LoginStore(services.loginDb()).Find("13800138000");
        return row ? row->password : std::string("(no row)");
    };

    struct Step {
        const char* name;
        std::function<void()> act;
    };
    const Step steps[] = {
        {"password change", [&] { session.ChangePassword("New67890"); }},
        {"login",
         [&] {
             // A new login with a different password; its failed write must not replace Old12345.
             login.password = "Other123";
             session.Open(login);
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // The disk is filled only around the step and freed again before the asserts read the row.
        disk.Fill(true, path);
        step.act();
        disk.Fill(false);
        EXPECT_TRUE(session.RememberFailed());
        EXPECT_EQ(remembered(), "Old12345");
    }
    // With space again, the next change is stored and the flag clears.
    session.ChangePassword("New67890");
    EXPECT_FALSE(session.RememberFailed());
    EXPECT_EQ(remembered(), "New67890");
}

}  // namespace
