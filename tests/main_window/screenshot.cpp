#include <stdlib.h>

#include <QDir>
#include <QPixmap>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "MainWindowSupport.h"
#include "QuelmiDlg.h"

// Writes main-window.png (the call page, the demo account logged in) into the
// folder given (default: docs/screenshots), against a sandbox service on loopback.
int main(int argc, char** argv) {
    std::string pattern = (std::filesystem::temp_directory_path() / "quelmi-mainshot-XXXXXX").string();
    std::vector<char> home(pattern.begin(), pattern.end());
    home.push_back('\0');
    if (mkdtemp(home.data()) == nullptr) return 1;
    setenv("HOME", home.data(), 1);
    setenv("QUELMI_CONFIG", (std::string(home.data()) + "/none.conf").c_str(), 1);
    setenv("no_proxy", "*", 1);

    int status = 1;
    {
        CQuelmiApp app(argc, argv);
        const QString folder =
            argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
        QDir().mkpath(folder);
        SandboxService::Options options;
        options.executable = QUELMI_SANDBOX_SERVICE;
        SandboxService sandbox(options);
        std::string error;
        if (!StartLoggedIn(sandbox, &error)) {
            std::fprintf(stderr, "sandbox: %s\n", error.c_str());
        } else {
            {
                CQuelmiDlg window;
                window.SetRestart([] {});
                window.show();
                QApplication::processEvents();
                status = window.grab().save(folder + "/main-window.png") ? 0 : 1;
            }
            app.SetServerRequest(nullptr);
            sandbox.Stop();
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(home.data(), ignored);
    return status;
}
