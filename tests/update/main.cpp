#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ErrorLog.h"
#include "QuelmiApp.h"

// The update page, the download window and their libraries on the offscreen
// platform; nothing touches the real user's folders and every request stays on loopback.
int main(int argc, char** argv) {
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) {
        unsetenv(name);
    }
    setenv("no_proxy", "*", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string pattern = (std::filesystem::temp_directory_path() / "quelmi-update-XXXXXX").string();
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
        ErrorLog log(app.dataDir + "/Quelmi.log");
        ErrorLog::SetInstance(&log);
        testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
        app.SetServerRequest(nullptr);
        ErrorLog::SetInstance(nullptr);
    }
    std::error_code ignored;
    std::filesystem::remove_all(home.data(), ignored);
    return result;
}
