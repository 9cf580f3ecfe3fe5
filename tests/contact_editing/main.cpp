#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "AppConfig.h"
#include "ContactTestSupport.h"
#include "QuelmiApp.h"
#include "SandboxService.h"
#include "ServerRequest.h"

// The contact windows on the offscreen platform. Nothing touches the real user's
// folders; the area-code database lives in a temporary folder, and mobile numbers
// are located by a sandbox location service on loopback, started once.
int main(int argc, char** argv) {
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) {
        unsetenv(name);
    }
    setenv("no_proxy", "*", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string pattern = (std::filesystem::temp_directory_path() / "quelmi-contacts-XXXXXX").string();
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
        testing::InitGoogleTest(&argc, argv);
        app.dataDir = std::string(home.data()) + "/data";
        std::filesystem::create_directories(app.dataDir);
        app.areaCodeDb.OpenAreaCodeDb(app.dataDir + "/areaCode.db");

        SandboxService::Options options;
        options.executable = QUELMI_SANDBOX_SERVICE;
        SandboxService sandbox(options);
        std::string error;
        if (GTEST_FLAG_GET(list_tests)) {
            result = RUN_ALL_TESTS();  // listing the tests needs no service
        } else if (!sandbox.Start(&error)) {
            fprintf(stderr, "sandbox service did not start: %s\n", error.c_str());
        } else {
            std::ifstream in(sandbox.ClientConfigPath(), std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            AppConfig::Set(AppConfig::FromText(text.str()));
            app.SetServerRequest(std::make_unique<ServerRequest>(AppConfig::Get(), &app.areaCodeDb));
            result = RUN_ALL_TESTS();
        }
        app.SetServerRequest(nullptr);
        sandbox.Stop();
        app.areaCodeDb.Close();
    }
    std::error_code ignored;
    std::filesystem::remove_all(home.data(), ignored);
    return result;
}
