/*
 * Renders the About, Tariff, VIP and settings windows into PNG files, with a sandbox service whose
 * demo account is logged in. main first makes a private temporary folder and points HOME and
 * QUELMI_CONFIG into it. It then builds the app, starts the sandbox and grabs each window through
 * Save, one window per block. Last, it removes the temporary folder. The exit status is 0 only
 * when the sandbox started and every image was written.
 */
#include <stdlib.h>

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "AboutQuelmiDlg.h"
#include "AppConfig.h"
#include "LoggedIn.h"
#include "QuelmiApp.h"
#include "SandboxService.h"
#include "ServerRequest.h"
#include "SetDlg.h"
#include "TariffDlg.h"
#include "VipPrivilegeDlg.h"

namespace {

// Shows the widget and processes pending events before grabbing it; when the image cannot be
// written, it reports the path on stderr and returns false.
bool Save(QWidget& widget, const QString& path) {
    widget.show();
    QApplication::processEvents();
    const bool saved = widget.grab().save(path);
    if (!saved) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return saved;
}

}  // namespace

// Writes settings.png (account page selected, the sandbox's demo account logged
// in), tariff.png, about.png and vip.png into the folder given (default:
// docs/screenshots).
int main(int argc, char** argv) {
    // mkdtemp rewrites the trailing XXXXXX in place, so the pattern is copied into a writable,
    // NUL-terminated buffer.
    std::string pattern = (std::filesystem::temp_directory_path() / "quelmi-setshot-XXXXXX").string();
    std::vector<char> home(pattern.begin(), pattern.end());
    home.push_back('\0');
    if (mkdtemp(home.data()) == nullptr) return 1;
    // These variables are set before the app is constructed; no_proxy=* keeps clients that honour
    // it from sending local requests through a proxy.
    setenv("HOME", home.data(), 1);
    setenv("QUELMI_CONFIG", (std::string(home.data()) + "/none.conf").c_str(), 1);
    setenv("no_proxy", "*", 1);

    // Stays 1 when the sandbox cannot be started.
    int status = 1;
    {
        // The app lives only in this block, so it is destroyed before the temporary folder is
        // removed below.
        CQuelmiApp app(argc, argv);
        app.SetVersion(CQuelmiApp::ReadVersion());
        app.SetDataDir(std::string(home.data()) + "/data");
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
            // Saved before the settings window is built, so the captured page has an area code to
            // show.
            app.session().userSettings().SaveAreaCode("0755");
            bool ok = true;
            {
                CSetDlg settings{TestSession()};
                settings.resize(868, 610);
                // Save comes before `&& ok`, so every image is still attempted after an earlier
                // one fails.
                ok = Save(settings, folder + "/settings.png") && ok;
            }
            {
                CTariffDlg tariff;
                tariff.resize(433, 610);
                ok = Save(tariff, folder + "/tariff.png") && ok;
            }
            {
                CAboutQuelmiDlg about{TestServices()};
                about.resize(433, 610);
                ok = Save(about, folder + "/about.png") && ok;
            }
            {
                CVipPrivilegeDlg vip;
                ok = Save(vip, folder + "/vip.png") && ok;
            }
            status = ok ? 0 : 1;
            app.SetServerRequest(nullptr);
            sandbox.Stop();
        }
    }
    // The error_code overload ignores removal errors, so a leftover folder does not change the
    // exit status.
    std::error_code ignored;
    std::filesystem::remove_all(home.data(), ignored);
    return status;
}
