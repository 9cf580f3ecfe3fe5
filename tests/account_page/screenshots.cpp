/*
 * Logs the sandbox demo account in under a throwaway HOME, buys caller-ID display and turns its
 * automatic renewal on, then saves screenshots of the account page and a charge tip as PNGs. The
 * exit status is 0 only if both files were written. The temporary home is removed on every path
 * after it was created.
 */
#include <stdlib.h>

#include <QDir>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "LoggedIn.h"
#include "SandboxService.h"
#include "account/AccountInfoDlg.h"
#include "account/DlgChargeTip.h"
#include "app/AppConfig.h"
#include "app/QuelmiApp.h"
#include "service/ServerRequest.h"

// Writes account-page.png (the demo account with caller-ID display bought and
// automatic renewal on) and charge-tip.png into the folder given (default:
// docs/screenshots), against a sandbox service on loopback.
int main(int argc, char** argv) {
    // mkdtemp needs a writable, NUL-terminated buffer ending in XXXXXX, which it rewrites in
    // place. The string is copied into a vector for that.
    std::string pattern = (std::filesystem::temp_directory_path() / "quelmi-accountshot-XXXXXX").string();
    std::vector<char> home(pattern.begin(), pattern.end());
    home.push_back('\0');
    if (mkdtemp(home.data()) == nullptr) return 1;
    // HOME and the config path both point into the fresh directory, so the run reads and writes no
    // settings or data of the user's.
    setenv("HOME", home.data(), 1);
    setenv("QUELMI_CONFIG", (std::string(home.data()) + "/none.conf").c_str(), 1);
    // Keeps the loopback requests to the sandbox from going through any proxy set in the
    // environment.
    setenv("no_proxy", "*", 1);

    int status = 1;
    {
        CQuelmiApp app(argc, argv);
        app.SetDataDir(std::string(home.data()) + "/data");
        const QString folder =
            argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
        QDir().mkpath(folder);
        SandboxService::Options options;
        options.executable = QUELMI_SANDBOX_SERVICE;
        SandboxService sandbox(options);
        std::string error;
        if (!StartLoggedIn(sandbox, &error)) {
            std::fprintf(stderr, "the sandbox service did not start: %s\n", error.c_str());
        } else {
            ServerRequest* service = app.serverRequest();
            std::string reason;
            // The reasons are not checked. If either call is refused, the screenshot simply shows
            // the page without the feature.
            service->ManualDisplayPay(reason);
            service->AutoDisplayPay("on", reason);

            bool ok = true;
            auto save = [&](QWidget& window, const char* name) {
                window.show();
                QTest::qWait(200);
                const QString path = folder + "/" + name;
                const bool saved = window.grab().save(path);
                std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
                ok = ok && saved;
            };
            CAccountInfoDlg page{TestSession()};
            save(page, "account-page.png");
            CDlgChargeTip tip;
            tip.SetText(QStringLiteral("去电显号续期将扣除8元，增加30天，确定续期吗？"));
            save(tip, "charge-tip.png");
            status = ok ? 0 : 1;
        }
        // Torn down inside the block, so the session and the service pointer are released before
        // the application object is destroyed.
        sandbox.Stop();
        app.session().Close();
        app.SetServerRequest(nullptr);
    }
    // Errors during removal go to the ignored code, so a leftover file cannot change the exit
    // status.
    std::error_code ignored;
    std::filesystem::remove_all(home.data(), ignored);
    return status;
}
