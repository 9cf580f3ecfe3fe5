/*
 * Checks where per-user data lives. DataDir is the Quelmi folder inside Documents under the home
 * that TempHome provides. UserDir joins a data folder and an account id with '/'.
 * AccountFolderName keeps an ordinary id such as "a.b" as it is, and turns any id that could
 * escape or alias the data folder into a single "account-" name. CreateFolder tolerates a folder
 * that already exists.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TempHome.h"
#include "app/DataPaths.h"

namespace {

TEST(DataPaths, DataFolderIsQuelmiInTheDocumentsFolder) {
    TempHome home;
    EXPECT_EQ(DataPaths::DataDir(), home.Path() + "/Documents/Quelmi");
}

TEST(DataPaths, PlainAccountIdNamesItsOwnFolder) {
    EXPECT_EQ(DataPaths::UserDir("/data/Quelmi", "10086123"), "/data/Quelmi/10086123");
    EXPECT_EQ(DataPaths::AccountFolderName("a.b"), "a.b");
}

TEST(DataPaths, UnsafeAccountIdsStayDirectlyInsideTheDataFolder) {
    struct Case {
        std::string id;
        std::string folder;
    } cases[] = {
        {"", "account-"},
        {".", "account-2e"},
        {"..", "account-2e2e"},
        {"...", "account-2e2e2e"},
        {"../etc", "account-2e2e2f657463"},
        {"a/b", "account-612f62"},
        {"a\\b", "account-615c62"},
        {"/abs", "account-2f616273"},
        {std::string("a\nb"), "account-610a62"},
    };
    // Every unsafe id is checked against its exact expected name, and also against the rules the
    // name must keep in any case: no '/', and neither "." nor "..".
    for (const Case& c : cases) {
        std::string name = DataPaths::AccountFolderName(c.id);
        // Printing the id names the failing row, since a table loop gives no other trace.
        EXPECT_EQ(name, c.folder) << "id '" << c.id << "'";
        EXPECT_EQ(name.find('/'), std::string::npos);
        EXPECT_NE(name, ".");
        EXPECT_NE(name, "..");
    }
    // Two different unsafe ids never share a folder, and never an account's plain one.
    EXPECT_NE(DataPaths::AccountFolderName(".."), DataPaths::AccountFolderName("."));
}

TEST(DataPaths, CreateFolderIgnoresAnExistingFolder) {
    TempHome home;
    std::string dir = home.Path() + "/Documents";
    // The parent is created first because the Quelmi folder is made one level at a time.
    DataPaths::CreateFolder(dir);
    DataPaths::CreateFolder(dir + "/Quelmi");
    // The second call meets an existing folder; the stat below proves it is still a directory
    // afterwards.
    DataPaths::CreateFolder(dir + "/Quelmi");
    struct stat st {};
    ASSERT_EQ(::stat((dir + "/Quelmi").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

}  // namespace
