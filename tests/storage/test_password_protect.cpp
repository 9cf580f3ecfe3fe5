/*
 * Checks PasswordProtect with the key held only in a file. The tests cover the "$qp1$" form that
 * Protect writes, where the key file goes and with which modes, how plain or damaged stored values
 * read back, and that Protect stores nothing when no key can be had. The fixture's StorageTestEnv
 * gives a fresh folder. Loops that need their own key or log make a local StorageTestEnv for each
 * case. Tests move the key by changing XDG_CONFIG_HOME, and KeyPath is asked again after every
 * change.
 */
#include "stores/PasswordProtect.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "StorageTestEnv.h"
#include "sqlite/SqliteDB.h"

namespace {

using Record = StorageTestEnv::Record;

// Returns all twelve permission bits, including setuid, setgid and sticky. It returns 0 when stat
// fails, which never equals an expected mode.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

class PasswordProtectTest : public ::testing::Test {
protected:
    // The key file's behaviour, whatever keyring the machine running the tests has.
    void SetUp() override { PasswordProtect::SetKeyStore(PasswordProtect::KeyStore::FileOnly); }
    StorageTestEnv env;
};

TEST_F(PasswordProtectTest, ProtectedFormRoundTripsAndHidesThePassword) {
    for (const std::string plain : {"abc123", "Abcdef123456789", "000000", "x1y2z3"}) {
        SCOPED_TRACE(plain);
        const std::string stored = PasswordProtect::Protect(plain);
        EXPECT_TRUE(PasswordProtect::IsProtected(stored));
        // rfind from position 0 is a prefix test: the stored value starts with "$qp1$".
        EXPECT_EQ(stored.rfind("$qp1$", 0), 0u);
        EXPECT_EQ(stored.find(plain), std::string::npos);
        EXPECT_EQ(PasswordProtect::Unprotect(stored), plain);
        // A fresh nonce each time: equal passwords do not give equal stored values.
        EXPECT_NE(PasswordProtect::Protect(plain), stored);
    }
    EXPECT_EQ(PasswordProtect::Protect(""), "");
    EXPECT_TRUE(env.LogRecords().empty());
}

TEST_F(PasswordProtectTest, KeyIsCreatedOnceForTheOwnerOnly) {
    const struct {
        std::optional<std::string> xdg;  // nullopt: unset
        std::string expectedDir;
    } cases[] = {
        {std::nullopt, env.PathOf("home/.config/Quelmi")},
        {"relative/dir", env.PathOf("home/.config/Quelmi")},  // only an absolute path counts
        {env.PathOf("config"), env.PathOf("config/Quelmi")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expectedDir);
        // XDG_CONFIG_HOME is set or unset before KeyPath is asked, so each case sees its own
        // layout. A relative value gives the same folder as an unset one.
        if (c.xdg) {
            ::setenv("XDG_CONFIG_HOME", c.xdg->c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
        const std::string keyPath = c.expectedDir + "/login.key";
        EXPECT_EQ(PasswordProtect::KeyPath(), keyPath);
        const std::string stored = PasswordProtect::Protect("abc123");
        ASSERT_FALSE(stored.empty());
        // The key file has mode 0600 and its folder 0700, so only the owner may read either.
        EXPECT_EQ(ModeOf(keyPath), 0600u);
        EXPECT_EQ(ModeOf(c.expectedDir), 0700u);
        const std::string key = ReadFile(keyPath);
        // The key file holds 32 raw bytes.
        EXPECT_EQ(key.size(), 32u);
        // Later uses read the same key.
        EXPECT_EQ(PasswordProtect::Unprotect(PasswordProtect::Protect("xyz789")), "xyz789");
        // The key file's bytes are unchanged by the second Protect, so a key is made only once.
        EXPECT_EQ(ReadFile(keyPath), key);
        EXPECT_EQ(PasswordProtect::Unprotect(stored), "abc123");
    }
}

TEST_F(PasswordProtectTest, PlainStoredValuesAreTakenAsThePassword) {
    for (const std::string plain : {"abc123", "", "Abcdef123456789"}) {
        SCOPED_TRACE(plain);
        EXPECT_FALSE(PasswordProtect::IsProtected(plain));
        EXPECT_EQ(PasswordProtect::Unprotect(plain), plain);
    }
    // Reading old rows needs no key.
    EXPECT_NE(::access(PasswordProtect::KeyPath().c_str(), F_OK), 0);
    EXPECT_TRUE(env.LogRecords().empty());
}

TEST_F(PasswordProtectTest, DamagedValuesOrAnotherKeyGiveAnEmptyPassword) {
    const std::string stored = PasswordProtect::Protect("abc123");
    ASSERT_FALSE(stored.empty());
    std::string flipped = stored;
    // Swaps the middle character for another base64 letter. The value still decodes, but it now
    // fails decryption instead of being called damaged.
    flipped[stored.size() / 2] = flipped[stored.size() / 2] == 'A' ? 'B' : 'A';
    const struct {
        const char* what;
        std::string value;
        const char* reason;
    } cases[] = {
        {"one character changed", flipped, "stored password cannot be decrypted"},
        {"cut short", stored.substr(0, 25), "stored password is damaged"},
        {"prefix only", "$qp1$", "stored password is damaged"},
        {"not base64", "$qp1$!!!!not*base64!!!!", "stored password is damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A local env for each case, so that LogRecords holds exactly this case's one record.
        StorageTestEnv local;
        // the key of the outer environment is used: point back at it
        ::setenv("XDG_CONFIG_HOME", env.PathOf("config").c_str(), 1);
        EXPECT_EQ(PasswordProtect::Unprotect(c.value), "");
        EXPECT_EQ(local.LogRecords(), (std::vector<Record>{{"PasswordProtect", c.reason}}));
    }

    // A new key (the key file was lost) cannot read values made under the old one.
    ASSERT_EQ(::unlink(PasswordProtect::KeyPath().c_str()), 0);
    EXPECT_EQ(PasswordProtect::Unprotect(PasswordProtect::Protect("other1")), "other1");
    // stored was made under the removed key, so under the new key it reads as empty.
    EXPECT_EQ(PasswordProtect::Unprotect(stored), "");
}

TEST_F(PasswordProtectTest, WithoutAUsableKeyNothingIsStoredInTheClear) {
    // A regular file used as the config folder makes creating the key's folder fail with "Not a
    // directory".
    WriteFile(env.PathOf("file.txt"), "x");
    const std::string wrongKey = env.PathOf("wrongkey");
    ::mkdir(wrongKey.c_str(), 0700);
    ::mkdir((wrongKey + "/Quelmi").c_str(), 0700);
    // A 5-byte key file is not a 32-byte key, so reading it fails with "Invalid argument".
    WriteFile(wrongKey + "/Quelmi/login.key", "short");
    const struct {
        std::string configHome;
        const char* error;
    } cases[] = {
        {env.PathOf("file.txt"), "Not a directory"},
        {wrongKey, "Invalid argument"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.configHome);
        StorageTestEnv local;
        ::setenv("XDG_CONFIG_HOME", c.configHome.c_str(), 1);
        // With no key, Protect returns an empty string rather than the password as typed.
        EXPECT_EQ(PasswordProtect::Protect("abc123"), "");
        EXPECT_EQ(local.LogRecords(),
                  (std::vector<Record>{{"PasswordProtect", "password key unavailable: " + c.configHome +
                                                               "/Quelmi/login.key: " + c.error}}));
    }
    // A key file that is not one of ours is left alone.
    EXPECT_EQ(ReadFile(wrongKey + "/Quelmi/login.key"), "short");
}

TEST_F(PasswordProtectTest, LoginFileDoesNotRevealThePassword) {
    SqliteDB db;
    ASSERT_TRUE(db.OpenLoginDb(env.PathOf("loginInfo.db")));
    const std::string password = "Secret2024xyz";
    const std::string stored = PasswordProtect::Protect(password);
    ASSERT_TRUE(db.Exec("insert into login (account, password, recentLogin) values('13800138000', " +
                        SqliteDB::Quote(stored) + ", 1)"));
    // A row written before protection existed.
    ASSERT_TRUE(db.Exec("insert into login (account, password) values('13900139000', 'Oldplain99')"));
    // Closing the connection finishes its writes before the raw bytes of the file are searched.
    db.Close();

    EXPECT_EQ(ReadFile(env.PathOf("loginInfo.db")).find(password), std::string::npos);
    // Reopening an existing file returns false because nothing was created, but the connection
    // stays usable for the reads below.
    ASSERT_FALSE(db.OpenLoginDb(env.PathOf("loginInfo.db")));
    // The protected row reads back as the password, and the row written without protection reads
    // back unchanged.
    EXPECT_EQ(PasswordProtect::Unprotect(db.SelectText("password", "login", "recentLogin=1")), password);
    EXPECT_EQ(PasswordProtect::Unprotect(db.SelectText("password", "login", "account='13900139000'")),
              "Oldplain99");
}

// A key file that group or others may read is no secret any more: it is not
// used (the remembered passwords must be typed again), a new key for the owner
// alone takes its place, and that is logged.
TEST_F(PasswordProtectTest, KeyFileOpenToOtherUsersIsNotUsedAndIsReplaced) {
    // Each mode opens the key file to group or others: read for group, read for others, write for
    // group, and read and write for all.
    for (const mode_t wide : {0640u, 0604u, 0620u, 0666u}) {
        SCOPED_TRACE(wide);
        StorageTestEnv local;
        const std::string stored = PasswordProtect::Protect("abc123");
        const std::string path = PasswordProtect::KeyPath();
        const std::string oldKey = ReadFile(path);
        ASSERT_EQ(::chmod(path.c_str(), wide), 0);
        // The widened key is refused, so the value made under it reads empty, and a new 32-byte
        // key with mode 0600 replaces it.
        EXPECT_EQ(PasswordProtect::Unprotect(stored), "");
        EXPECT_EQ(ModeOf(path), 0600u);
        EXPECT_EQ(ReadFile(path).size(), 32u);
        EXPECT_NE(ReadFile(path), oldKey);
        EXPECT_EQ(PasswordProtect::Unprotect(PasswordProtect::Protect("xyz789")), "xyz789");
        char mode[8];
        // The log gives the mode as four octal digits; for example 0604 is printed as "0604".
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(wide));
        const std::vector<Record> records = local.LogRecords();
        ASSERT_FALSE(records.empty());
        // Only the first record is checked, so records that follow it do not matter.
        EXPECT_EQ(
            records.front(),
            (Record{"PasswordProtect", "password key not used: " + path + " was open to other users (mode " +
                                           mode + "); removed, remembered passwords must be typed again"}));
    }
}

}  // namespace
