#include <gtest/gtest.h>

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
    unsetenv("QUELMI_CONFIG");
}

}  // namespace
