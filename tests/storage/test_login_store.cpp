/*
 * Checks that LoginStore keeps the accounts of a login table that the fixture opens through
 * SqliteDB. Each test writes through the store, then reads back either through the store (Recent,
 * Find, Accounts) or straight from the sqlite handle, and also checks the log records that
 * StorageTestEnv collects. Together the tests show four rules: only one row stays marked as the
 * recent login, a password is kept only when it is remembered or auto-login is on, the password
 * never appears in the file as typed, and a failed or unopened database changes nothing.
 */
#include "stores/LoginStore.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "StorageTestEnv.h"
#include "sqlite/SqliteDB.h"
#include "stores/PasswordProtect.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;
using Record = StorageTestEnv::Record;

// A "loginInfo.db" in a temporary folder (its key under the folder's
// ~/.config), with no QApplication anywhere.
class LoginStoreTest : public ::testing::Test {
protected:
    // The database opens before each test. The store holds a reference to db, so db must be
    // declared before store, as the field order here ensures.
    void SetUp() override { db.OpenLoginDb(env.PathOf("loginInfo.db")); }

    // Rows come back in id order, so the expected table lists accounts in the order they were
    // first saved. The flags come back as the text "0" or "1".
    Rows Table() {
        return QueryRows(db.Handle(),
                         "select account, rememberPwd, autoLogin, recentLogin from login order by id");
    }

    StorageTestEnv env;
    SqliteDB db;
    LoginStore store{db};
};

TEST_F(LoginStoreTest, SaveKeepsOneRecentRowAndThePasswordOnlyWhenRemembered) {
    const struct {
        const char* account;
        const char* password;
        bool remember;
        bool autoLogin;
        const char* keptPassword;
        bool keptRemember;
    } cases[] = {
        {"13800138000", "secret1", true, false, "secret1", true},
        {"13900139000", "secret2", false, false, "", false},     // not remembered: an empty password
        {"13700137000", "it's%_", false, true, "it's%_", true},  // automatic login implies remembering
        {"13800138000", "secret3", false, false, "", false},     // an existing row is updated
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.account);
        // Every case re-reads Recent after its Save, so each save must at once become the recent
        // login with the flags the case expects.
        ASSERT_TRUE(store.Save(c.account, c.password, c.remember, c.autoLogin));
        const std::optional<RememberedLogin> recent = store.Recent();
        ASSERT_TRUE(recent);
        EXPECT_EQ(recent->account, c.account);
        EXPECT_EQ(recent->password, c.keptPassword);
        EXPECT_EQ(recent->rememberPwd, c.keptRemember);
        EXPECT_EQ(recent->autoLogin, c.autoLogin);
        EXPECT_FALSE(recent->storedInClear);
    }
    // The fourth case saved an account that already had a row, and that row was updated in place.
    // So three rows remain, and only the last saved account has recentLogin 1.
    EXPECT_EQ(Table(), (Rows{{"13800138000", "0", "0", "1"},
                             {"13900139000", "0", "0", "0"},
                             {"13700137000", "1", "1", "0"}}));
    // The password never reaches the file in the clear.
    EXPECT_EQ(QueryText(db.Handle(), "select count(*) from login where password like '%it''s%'"), "0");
    // Find hands back the decrypted password, so the quote, the percent sign and the underscore
    // survive the round trip.
    EXPECT_EQ(store.Find("13700137000")->password, "it's%_");
    EXPECT_FALSE(store.Find("13600136000"));

    std::vector<std::string> accounts;
    EXPECT_TRUE(store.Accounts(accounts));
    // The test does not rely on the order in which Accounts returns names, so it sorts before
    // comparing.
    std::sort(accounts.begin(), accounts.end());
    EXPECT_EQ(accounts, (std::vector<std::string>{"13700137000", "13800138000", "13900139000"}));

    EXPECT_TRUE(store.ClearAutoLogin());
    EXPECT_EQ(QueryText(db.Handle(), "select count(*) from login where autoLogin=1"), "0");
    EXPECT_TRUE(env.LogRecords().empty());
}

TEST_F(LoginStoreTest, RefusedSaveKeepsThePreviousRecentLogin) {
    ASSERT_TRUE(store.Save("13800138000", "secret1", true, false));
    // This trigger aborts every insert, so saving a new account fails, and the engine's text
    // "refused" reaches the log under DlgLogin. The old account must still be the recent one, so
    // the failed save cannot have cleared the old mark.
    ASSERT_TRUE(
        db.Exec("create trigger refuse before insert on login begin select raise(abort, 'refused'); end"));
    EXPECT_FALSE(store.Save("13900139000", "secret2", true, true));
    ASSERT_TRUE(store.Recent());
    EXPECT_EQ(store.Recent()->account, "13800138000");
    EXPECT_EQ(env.LogRecords().back(), (Record{"DlgLogin", "refused"}));
}

TEST_F(LoginStoreTest, ClosedOrMissingDatabaseSavesNothing) {
    // The path lies in a folder that cannot be written, so OpenLoginDb fails and the store wraps a
    // connection that never opened.
    const std::string path = env.UnwritablePath("loginInfo.db");
    SqliteDB missing;
    missing.OpenLoginDb(path);
    LoginStore unopened(missing);
    std::vector<std::string> accounts;
    EXPECT_FALSE(unopened.Accounts(accounts));
    // After Accounts fails, the last record, under DlgLogin, holds the open failure with the full
    // path.
    EXPECT_EQ(env.LogRecords().back(), (Record{"DlgLogin", "open sqlite database failed:" + path}));
    EXPECT_FALSE(unopened.Save("13800138000", "secret1", true, false));
    EXPECT_FALSE(unopened.Recent());
    EXPECT_FALSE(unopened.ClearAutoLogin());
    // Save, Recent and ClearAutoLogin all fail. The last record is the connection's not-open
    // message under SqliteDB.
    EXPECT_EQ(env.LogRecords().back(), (Record{"SqliteDB", "数据库没有打开"}));
}

}  // namespace
