// Renders the update page (new version found, already current) and the download
// window into a folder:  update_screenshots docs/screenshots
// Everything is served by a local loopback server; nothing is installed or opened.
#include <stdlib.h>

#include <QApplication>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <cstdio>
#include <filesystem>

#include "LoggedIn.h"
#include "UpdateTestSupport.h"
#include "app/AppConfig.h"
#include "app/ErrorLog.h"
#include "app/QuelmiApp.h"
#include "controls/ColorButton.h"
#include "controls/StaticEx.h"
#include "service/ServerRequest.h"
#include "update/DlgDownload.h"
#include "update/UpdateAppDlg.h"

// Exits with 2 when no folder is given, 1 when any step fails and 0 only when all three images
// were written and no message box appeared.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: update_screenshots FOLDER\n");
        return 2;
    }
    const std::string out = argv[1];
    TempFolder home;
    // HOME, TMPDIR and the config path point into the throwaway folder, so the run reads no real
    // settings and downloads land where TempFolder removes them.
    setenv("HOME", home.Path().c_str(), 1);
    setenv("TMPDIR", home.Path().c_str(), 1);
    setenv("QUELMI_CONFIG", (home.Path() + "/none.conf").c_str(), 1);
    setenv("no_proxy", "*", 1);
    ErrorLog log(home.Path() + "/Quelmi.log");
    CQuelmiApp app(argc, argv);
    // The log is registered once the application exists and unregistered at the end, before it
    // goes out of scope.
    ErrorLog::SetInstance(&log);
    app.SetDataDir(home.Path() + "/data");
    std::filesystem::create_directories(app.dataDir());

    std::string reply;
    std::mutex lock;
    LocalServer server;
    // The reply is read under the lock because the server thread serves it while main fills it in
    // after Start(), once the port is known.
    server.Routes().Post("/mobile/upgrade", [&](const httplib::Request&, httplib::Response& res) {
        std::lock_guard<std::mutex> guard(lock);
        res.set_content(reply, "application/json");
    });
    // 3 × 1048576 + 123456 = 3269184 bytes. The first 1300000 are sent and the rest is held, so
    // the window can be captured partway through.
    server.AddHeldFile("/download/QuelmiSetup_1.0.0.2.exe", std::string(3 * 1048576 + 123456, 'q'), 1300000);
    if (!server.Start()) return 1;
    reply = "{\"result\":0,\"reason\":\"\",\"version\":\"1.0.0.2\",\"downUrl\":\"" +
            server.Url("/download/QuelmiSetup_1.0.0.2.exe") +
            "\",\"description\":\"1. 通话更清晰，接通更快；\\n2. 联系人搜索支持拼音首字母；\\n3. "
            "修复了已知问题。\"}";

    AppConfig config = AppConfig::Get();
    config.baseUrl = server.Url("/");
    ServerRequest service(config);
    service.SetAccount("1001", "secret");
    app.SetVersion("1.0.0.1");

    // Grabs the widget's current look into a file and prints "wrote" or "FAILED" for each path.
    auto save = [&](QWidget* widget, const char* name) {
        const std::string path = out + "/" + name;
        const bool ok = widget->grab().save(QString::fromStdString(path));
        std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.c_str());
        return ok;
    };
    bool ok = true;
    {
        BoxAnswerer boxes;  // a failure box must not hold the program
        CUpdateAppDlg page{TestServices()};
        page.SetServerRequest(&service);
        // Nothing is opened; the download is cancelled before it could finish anyway.
        page.SetFileOpener([](const QString&) { return false; });
        page.show();
        QSignalSpy finished(&page, &CUpdateAppDlg::checkFinished);
        page.StartCheck();
        ok = QTest::qWaitFor([&] { return finished.count() == 1; }, 30000) && ok;
        ok = save(&page, "update-found.png") && ok;

        page.DownloadButton()->click();
        QPointer<CDlgDownload> window = page.DownloadWindow();
        // The bar reaches 1300000 once every byte before the hold has arrived. A window that
        // closed early also ends the wait, and the save below then fails.
        ok = QTest::qWaitFor([&] { return !window || window->ProgressBar()->value() >= 1300000; }, 30000) &&
             ok;
        // A short wait processes pending events before the grab.
        QTest::qWait(100);
        ok = window && save(window, "download.png") && ok;
        if (window) window->OnCancel();
        // Releasing after the cancel lets the server thread end its reply rather than wait out its
        // hold.
        server.release = true;
        ok = QTest::qWaitFor([&] { return page.DownloadWindow() == nullptr; }, 30000) && ok;

        // With the program at the offered version, the second check shows the already-current
        // state.
        app.SetVersion("1.0.0.2");
        page.StartCheck();
        ok = QTest::qWaitFor([&] { return finished.count() == 2; }, 30000) && ok;
        ok = save(&page, "update-current.png") && ok;
        // Any message box caught counts as a failure, even if every image was saved.
        ok = boxes.seen.empty() && ok;
    }
    server.Stop();
    ErrorLog::SetInstance(nullptr);
    // On failure the log's contents go to stderr.
    if (!ok) std::fprintf(stderr, "error log:\n%s\n", ReadFile(log.Path()).c_str());
    return ok ? 0 : 1;
}
