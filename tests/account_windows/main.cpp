#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "AccountTestSupport.h"

namespace {
SandboxService* g_sandbox = nullptr;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
}  // namespace

SandboxService& Sandbox() {
    return *g_sandbox;
}

// The account windows driven on the offscreen platform against the sandbox
// service on loopback; nothing touches the real user's folders.
int main(int argc, char** argv) {
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) {
        unsetenv(name);
    }
    setenv("no_proxy", "*", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string pattern = (std::filesystem::temp_directory_path() / "quelmi-accountwin-XXXXXX").string();
    std::vector<char> home(pattern.begin(), pattern.end());
    home.push_back('\0');
    if (mkdtemp(home.data()) == nullptr) return 1;
    setenv("HOME", home.data(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        setenv(name, home.data(), 1);
    }
    setenv("QUELMI_CONFIG", (std::string(home.data()) + "/none.conf").c_str(), 1);

    int result = 1;
    {
        CQuelmiApp app(argc, argv);
        app.dataDir = std::string(home.data()) + "/data";
        std::filesystem::create_directories(app.dataDir);
        testing::InitGoogleTest(&argc, argv);

        SandboxService::Options options;
        options.executable = QUELMI_SANDBOX_SERVICE;
        SandboxService sandbox(options);
        std::string error;
        if (testing::GTEST_FLAG(list_tests)) {
            result = RUN_ALL_TESTS();
        } else if (!sandbox.Start(&error)) {
            std::fprintf(stderr, "the sandbox service did not start: %s\n", error.c_str());
        } else {
            g_sandbox = &sandbox;
            AppConfig::Set(AppConfig::FromText(ReadFile(sandbox.ClientConfigPath())));
            result = RUN_ALL_TESTS();
        }
        sandbox.Stop();
        app.SetPjsuaApp(nullptr);
        app.SetServerRequest(nullptr);
    }
    std::error_code ignored;
    std::filesystem::remove_all(home.data(), ignored);
    return result;
}
