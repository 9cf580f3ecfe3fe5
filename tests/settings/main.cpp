#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "QuelmiApp.h"

// The settings pages on the offscreen platform; HOME and the XDG folders point
// at a temporary folder, and no configuration file is read.
int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string pattern = (std::filesystem::temp_directory_path() / "quelmi-settings-XXXXXX").string();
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
        app.userDir = app.dataDir + "/10001";
        std::filesystem::create_directories(app.userDir);
        app.version = CQuelmiApp::ReadVersion();
        testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    std::error_code ignored;
    std::filesystem::remove_all(home.data(), ignored);
    return result;
}
