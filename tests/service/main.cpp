/*
 * Isolates the test process before any test runs: every proxy variable is cleared and proxying is
 * disabled for all hosts, HOME and the XDG folders are pointed at one fresh temporary directory,
 * and that directory is removed after all tests finish.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <filesystem>
#include <vector>

// Every test talks to servers on 127.0.0.1 only: no proxy may take the traffic,
// and nothing touches the real user's folders.
int main(int argc, char** argv) {
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) {
        unsetenv(name);
    }
    setenv("no_proxy", "*", 1);
    std::string pattern = (std::filesystem::temp_directory_path() / "quelmi-service-home-XXXXXX").string();
    std::vector<char> home(pattern.begin(), pattern.end());
    home.push_back('\0');
    // Without a private home, no test runs.
    if (mkdtemp(home.data()) == nullptr) return 1;
    setenv("HOME", home.data(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        setenv(name, home.data(), 1);
    }
    int result = 1;
    {
        // The application lives in its own scope, so it is destroyed before the temporary home is
        // removed.
        QCoreApplication app(argc, argv);
        testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    std::error_code ignored;
    std::filesystem::remove_all(home.data(), ignored);
    return result;
}
