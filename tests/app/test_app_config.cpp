/*
 * Tests AppConfig: the build defaults, how override text replaces only the keys it holds, which
 * file is chosen as the override, how the user directory comes from the environment, and that
 * Get() reads the chosen file. Because Get() loads once per process, the end-to-end tests read it
 * in a GoogleTest death-test child, so each sees a fresh load.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "app/AppConfig.h"

namespace {

TEST(AppConfig, BuildDefaultsPointAtTheLocalSandbox) {
    AppConfig c = AppConfig::BuildDefaults();
    EXPECT_EQ(c.baseUrl, "http://127.0.0.1:2011/");
    EXPECT_EQ(c.sipServer, "127.0.0.1:5068");
    EXPECT_EQ(c.signKey.size(), 17u);
    EXPECT_EQ(c.signupKey.size(), 16u);
    EXPECT_FALSE(c.supportNumber.empty());
}

TEST(AppConfig, OverrideFileReplacesOnlyTheKeysItHolds) {
    // Section names match regardless of case ([SIP] and [sip]), spaces around "=" and CRLF endings
    // are accepted, and keys under an unknown section are ignored; keys the text lacks keep their
    // build values.
    AppConfig c = AppConfig::FromText(
        "[service]\r\nbaseUrl=http://127.0.0.1:4000/\r\n[SIP]\r\nserver = 127.0.0.1:6000\r\n"
        "[support]\r\nnumber=01088888888\r\n[unknown]\r\nbaseUrl=http://ignored/\r\n");
    AppConfig d = AppConfig::BuildDefaults();
    EXPECT_EQ(c.baseUrl, "http://127.0.0.1:4000/");
    EXPECT_EQ(c.sipServer, "127.0.0.1:6000");
    EXPECT_EQ(c.supportNumber, "01088888888");
    EXPECT_EQ(c.signKey, d.signKey);
    EXPECT_EQ(c.locationUrl, d.locationUrl);
}

TEST(AppConfig, TheFileTheEnvironmentNamesReachesTheProgram) {
    QTemporaryDir dir;
    std::string path = dir.path().toStdString() + "/q.conf";
    // The file sets only helpUrl and the SIP server, so the child expects the build's base URL to
    // stay.
    std::ofstream(path) << "[web]\nhelpUrl=http://127.0.0.1:9/help\n[sip]\nserver=127.0.0.1:6123\n";
    setenv("QUELMI_CONFIG", path.c_str(), 1);
    EXPECT_EQ(AppConfig::OverridePath(), path);
    // What the program reads is loaded once per process: look at it in a fresh one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const AppConfig& config = AppConfig::Get();
            std::fprintf(stderr, "help=%s sip=%s base=%s\n", config.helpUrl.c_str(), config.sipServer.c_str(),
                         config.baseUrl.c_str());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "help=http://127.0.0.1:9/help sip=127.0.0.1:6123 base=http://127.0.0.1:2011/");
    // Unset so later tests in this process do not find the file.
    unsetenv("QUELMI_CONFIG");
}

// Which file is read when several exist: the directories hold a "quelmi.conf" or not.
TEST(AppConfig, OneFileIsReadChosenInOrderOfPrecedence) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    const std::string env = root + "/env.conf";
    const std::string user = root + "/user", program = root + "/program", system = root + "/system";
    struct Case {
        bool envSet, envExists, userFile, programFile, systemFile;
        std::string want;
    };
    // Precedence is environment, then user, program, system. For example, with user, program and
    // system files all present, the user's is chosen; a named environment file wins even when
    // missing.
    const Case cases[] = {
        {false, false, false, false, false, ""},
        {false, false, false, false, true, system + "/quelmi.conf"},
        {false, false, false, true, true, program + "/quelmi.conf"},
        {false, false, true, true, true, user + "/quelmi.conf"},
        {false, false, true, false, true, user + "/quelmi.conf"},
        {true, true, true, true, true, env},
        // A named file that is missing still wins: the build's values, no other file.
        {true, false, true, true, true, env},
    };
    for (const Case& c : cases) {
        // Directories are recreated and each file is written or removed on every pass, so no case
        // sees the previous one's files.
        for (const std::string& d : {user, program, system}) QDir().mkpath(QString::fromStdString(d));
        auto place = [](const std::string& path, bool present) {
            if (present)
                std::ofstream(path) << "[sip]\nserver=127.0.0.1:1\n";
            else
                std::remove(path.c_str());
        };
        place(env, c.envExists);
        place(user + "/quelmi.conf", c.userFile);
        place(program + "/quelmi.conf", c.programFile);
        place(system + "/quelmi.conf", c.systemFile);
        AppConfig::Locations where;
        where.environmentSet = c.envSet;
        where.environmentPath = c.envSet ? env : "";
        where.userDir = user;
        where.programDir = program;
        where.systemDir = system;
        EXPECT_EQ(AppConfig::ChooseOverridePath(where), c.want)
            << "env=" << c.envSet << c.envExists << " user=" << c.userFile << " program=" << c.programFile
            << " system=" << c.systemFile;
    }
}

// A folder named quelmi.conf is no file; an unknown home has no user file.
TEST(AppConfig, OnlyRegularFilesInKnownDirectoriesCount) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    // A directory named quelmi.conf in the user folder, and a file in root, which is not a listed
    // directory; neither counts, so the result is empty.
    QDir().mkpath(QString::fromStdString(root + "/user/quelmi.conf"));
    std::ofstream(root + "/quelmi.conf") << "[sip]\nserver=127.0.0.1:1\n";
    AppConfig::Locations where;
    where.userDir = root + "/user";
    where.systemDir = root + "/system";
    EXPECT_EQ(AppConfig::ChooseOverridePath(where), "");
}

TEST(AppConfig, TheUserDirectoryFollowsXdgConfigHome) {
    struct Case {
        const char* xdg;
        const char* home;
        std::string want;
    };
    // An absolute XDG_CONFIG_HOME gives it plus "/Quelmi"; a relative one is ignored in favour of
    // HOME plus "/.config/Quelmi"; with neither set the user directory is empty. The system
    // directory is /etc/quelmi in every case.
    const Case cases[] = {
        {"/x/cfg", "/h", "/x/cfg/Quelmi"},
        {"relative", "/h", "/h/.config/Quelmi"},
        {nullptr, "/h", "/h/.config/Quelmi"},
        {nullptr, nullptr, ""},
    };
    // isNull tells an unset variable from an empty one, so the restore below unsets what was
    // unset.
    const QByteArray oldXdg = qgetenv("XDG_CONFIG_HOME"), oldHome = qgetenv("HOME");
    for (const Case& c : cases) {
        c.xdg ? setenv("XDG_CONFIG_HOME", c.xdg, 1) : unsetenv("XDG_CONFIG_HOME");
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        AppConfig::Locations where = AppConfig::ProcessLocations();
        EXPECT_EQ(where.userDir, c.want) << (c.xdg ? c.xdg : "-") << " " << (c.home ? c.home : "-");
        EXPECT_EQ(where.systemDir, "/etc/quelmi");
    }
    oldXdg.isNull() ? unsetenv("XDG_CONFIG_HOME") : setenv("XDG_CONFIG_HOME", oldXdg.constData(), 1);
    oldHome.isNull() ? unsetenv("HOME") : setenv("HOME", oldHome.constData(), 1);
}

// The user's file reaches the program when QUELMI_CONFIG is not set.
TEST(AppConfig, TheUsersFileReachesTheProgram) {
    QTemporaryDir dir;
    const std::string cfg = dir.path().toStdString() + "/cfg";
    QDir().mkpath(QString::fromStdString(cfg + "/Quelmi"));
    std::ofstream(cfg + "/Quelmi/quelmi.conf") << "[sip]\nserver=127.0.0.1:6124\n";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The environment is changed only inside the child; with XDG_CONFIG_HOME at cfg the user
    // directory is cfg/Quelmi, where the file was written.
    EXPECT_EXIT(
        {
            unsetenv("QUELMI_CONFIG");
            setenv("XDG_CONFIG_HOME", cfg.c_str(), 1);
            std::fprintf(stderr, "sip=%s\n", AppConfig::Get().sipServer.c_str());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "sip=127.0.0.1:6124");
}

}  // namespace
