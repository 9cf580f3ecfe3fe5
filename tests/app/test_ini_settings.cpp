/*
 * Tests IniFile's text reader and writer, then UserSettings on real files. Section and key names
 * match without regard to case, whitespace is trimmed, the first duplicate wins, and a value is
 * cut at 259 characters. Writing replaces or inserts one key and keeps every other line.
 * UserSettings.Load creates a missing file with an empty areaCode, and SaveAreaCode writes through
 * the same text rewrite.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <fstream>
#include <sstream>

#include "TestFiles.h"
#include "app/IniFile.h"
#include "app/UserSettings.h"

namespace {

TEST(IniFile, ReadsNamesWithoutRegardToCaseAndTrimsValues) {
    struct Case {
        const char* text;
        const char* value;
        bool found;
    } cases[] = {
        {"[user]\r\nareaCode=0755\r\n", "0755", true},
        {"[USER]\r\nAREACODE = 010 \r\n", "010", true},
        {"  [ User ]  \nareacode\t=\t021\n", "021", true},
        {"[user]\r\nareaCode=\r\n", "", true},
        {"[user]\r\nother=1\r\n", "", false},
        {"[other]\r\nareaCode=0755\r\n[user]\r\n", "", false},
        {"areaCode=0755\r\n", "", false},
        {"[user]\r\nareaCode=a=b\r\n", "a=b", true},
        {"[user]\r\nareaCode=first\r\nareaCode=second\r\n", "first", true},
        {"", "", false},
    };
    for (const Case& c : cases) {
        // found starts opposite to the expected value, so the check proves ReadFromText sets it in
        // every case.
        bool found = !c.found;
        // The rows cover these cases: a key before any section is not found, the value splits at
        // the first '=' only, and the first of two duplicates wins.
        EXPECT_EQ(IniFile::ReadFromText(c.text, "user", "areaCode", &found), c.value) << c.text;
        EXPECT_EQ(found, c.found) << c.text;
    }
}

TEST(IniFile, ValueIsCutAt259Characters) {
    std::string text = "[user]\r\nareaCode=" + std::string(300, '7') + "\r\n";
    // 300 characters in, 259 out.
    EXPECT_EQ(IniFile::ReadFromText(text, "user", "areaCode"), std::string(259, '7'));
}

TEST(IniFile, WritingKeepsEveryOtherSectionAndKey) {
    struct Case {
        const char* before;
        const char* after;
    } cases[] = {
        {"", "[user]\r\nareaCode=0755\r\n"},
        {"[user]\r\nareaCode=\r\n", "[user]\r\nareaCode=0755\r\n"},
        {"[User]\r\nmine=1\r\nAREACODE = 010\r\n[x]\r\ny=2\r\n",
         "[User]\r\nmine=1\r\nareaCode=0755\r\n[x]\r\ny=2\r\n"},
        {"[x]\r\ny=2\r\n", "[x]\r\ny=2\r\n[user]\r\nareaCode=0755\r\n"},
        {"[x]\r\ny=2", "[x]\r\ny=2\r\n[user]\r\nareaCode=0755\r\n"},
        {"[user]\r\nmine=1\r\n\r\n[x]\r\ny=2\r\n", "[user]\r\nmine=1\r\nareaCode=0755\r\n\r\n[x]\r\ny=2\r\n"},
        {"; comment\r\n[user]\r\n", "; comment\r\n[user]\r\nareaCode=0755\r\n"},
    };
    for (const Case& c : cases) {
        // The key is written with the caller's spelling and no spaces, while the section header
        // keeps its own case. A missing section is appended at the end, after a CRLF if the text
        // lacks a final newline. A new key goes after the section's last key, before a blank line.
        EXPECT_EQ(IniFile::WriteToText(c.before, "user", "areaCode", "0755"), c.after) << c.before;
    }
}

class UserSettingsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::string path = dir.path().toStdString() + "/user.ini";
};

TEST_F(UserSettingsTest, NewFileGetsItsTwoCrLfLines) {
    UserSettings s;
    // The new file's empty value must overwrite this stale one.
    s.areaCode = "stale";
    s.Load(path);
    EXPECT_EQ(s.iniPath, path);
    EXPECT_EQ(s.areaCode, "");
    EXPECT_EQ(ReadFile(path), "[user]\r\nareaCode=\r\n");
}

TEST_F(UserSettingsTest, HandEditedFileStillYieldsItsValue) {
    WriteFile(path, "[USER]\r\nAREACODE = 010 \r\n");
    UserSettings s;
    s.Load(path);
    EXPECT_EQ(s.areaCode, "010");
}

TEST_F(UserSettingsTest, SavingKeepsOtherContentAndIsReadBackNextLogin) {
    WriteFile(path, "[user]\r\nareaCode=\r\nnote=mine\r\n[extra]\r\nk=v\r\n");
    UserSettings s;
    s.Load(path);
    ASSERT_TRUE(s.SaveAreaCode("0755"));
    EXPECT_EQ(ReadFile(path), "[user]\r\nareaCode=0755\r\nnote=mine\r\n[extra]\r\nk=v\r\n");
    UserSettings next;
    next.Load(path);
    EXPECT_EQ(next.areaCode, "0755");
}

TEST_F(UserSettingsTest, UnwritableFileKeepsTheOldValue) {
    UserSettings s;
    // The folder is missing, so the file can neither be made nor saved.
    s.Load(dir.path().toStdString() + "/missing-folder/user.ini");
    s.areaCode = "010";
    EXPECT_FALSE(s.SaveAreaCode("0571"));
    // A failed save leaves the value held in memory unchanged.
    EXPECT_EQ(s.areaCode, "010");
}

TEST_F(UserSettingsTest, WithoutAFileTheValueIsKeptInMemoryOnly) {
    UserSettings s;
    // Without Load there is no file path, so the save only updates memory and still succeeds.
    EXPECT_TRUE(s.SaveAreaCode("020"));
    EXPECT_EQ(s.areaCode, "020");
}

}  // namespace
