/*
 * Drives the update page CUpdateAppDlg end to end. The fixture starts a LocalServer that answers
 * the update request with the JSON that Offer() sets and serves installers with ".sig" manifests
 * signed by `key` or by `otherKey`. It points TMPDIR at a temporary folder and builds the page
 * with `key`'s public hex and a file opener that records paths instead of opening them. Check()
 * waits for checkFinished. Download() clicks the button and waits for downloadHandled while a
 * BoxAnswerer closes and records message boxes. Two more tests run the page against the sandbox
 * service.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QProgressBar>
#include <QSignalSpy>
#include <fstream>
#include <mutex>
#include <sstream>

#include "LoggedIn.h"
#include "SandboxService.h"
#include "SilentSandbox.h"
#include "UpdateTestSupport.h"
#include "app/AppConfig.h"
#include "app/ErrorLog.h"
#include "app/QuelmiApp.h"
#include "controls/PictureEx.h"
#include "service/ServerRequest.h"
#include "service/ServiceTask.h"
#include "update/DlgDownload.h"
#include "update/UpdateAppDlg.h"

namespace {

// The failure box text and the already-current status text, compared as they stand below.
const char kFailure[] = "下载失败，请稍后再试";
const char kCurrent[] = "已经是最新版本，无需更新";

// Reads the widget's own hidden flag, so the result does not depend on whether the page around it
// is on screen.
bool Shown(const QWidget* widget) {
    return !widget->isHidden();
}

// Drives the page against a local server that answers the update request and
// serves the installers; downloads go to the test's own temporary folder.
class UpdatePageTest : public testing::Test {
protected:
    void SetUp() override {
        installer = std::string(3000, 'i') + "\n";
        // The route notes its path so UpgradeRequests can count checks. The reply is read under
        // replyLock because Offer writes it on the test thread while this handler runs on the
        // server thread.
        server.Routes().Post("/mobile/upgrade", [this](const httplib::Request&, httplib::Response& res) {
            server.Note("/mobile/upgrade");
            std::lock_guard<std::mutex> lock(replyLock);
            res.set_content(reply, "application/json");
        });
        server.AddFile("/d/QuelmiSetup.bin", installer);
        server.AddFile("/d/QuelmiSetup.bin.sig", SignedManifest(key, "1.0.0.2", installer));
        server.AddFile("/forged/QuelmiSetup.bin", installer);
        server.AddFile("/forged/QuelmiSetup.bin.sig", SignedManifest(otherKey, "1.0.0.2", installer));
        // The held route has a valid manifest over the same 200000 bytes, so once released the
        // download completes and verifies.
        server.AddHeldFile("/held/QuelmiSetup.bin", std::string(200000, 'h'));
        server.AddFile("/held/QuelmiSetup.bin.sig", SignedManifest(key, "1.0.0.2", std::string(200000, 'h')));
        // An earlier release (1.0.0.0), offered below as 1.0.0.2: as releases were
        // signed before manifests (the signature over the file alone), and with its
        // own manifest; and the new release's manifest beside altered bytes.
        const std::string older = std::string(2000, 'o') + "\n";
        server.AddFile("/old-signed-file/QuelmiSetup.bin", older);
        // The old form: the .sig holds only the signature bytes over the file, with no manifest
        // lines.
        server.AddFile("/old-signed-file/QuelmiSetup.bin.sig", key.Sign(older));
        server.AddFile("/old-manifest/QuelmiSetup.bin", older);
        server.AddFile("/old-manifest/QuelmiSetup.bin.sig", SignedManifest(key, "1.0.0.0", older));
        std::string altered = installer;
        // One byte is changed after the manifest was computed over the unchanged installer, so
        // only the SHA-256 line fails.
        altered[1500] = 'x';
        server.AddFile("/tampered/QuelmiSetup.bin", altered);
        server.AddFile("/tampered/QuelmiSetup.bin.sig", SignedManifest(key, "1.0.0.2", installer));
        ASSERT_TRUE(server.Start());
        // Downloads land under TMPDIR, so pointing it at `folder` lets tests check that failures
        // leave nothing behind.
        setenv("TMPDIR", folder.Path().c_str(), 1);

        AppConfig config = AppConfig::Get();
        config.baseUrl = server.Url("/");
        service = std::make_unique<ServerRequest>(config);
        service->SetAccount("1001", "secret");
        CQuelmiApp::Instance()->SetVersion("1.0.0.1");
        page = std::make_unique<CUpdateAppDlg>(TestServices());
        page->SetServerRequest(service.get());
        // Installers signed with `otherKey` (the forged route) must fail against this key.
        page->SetPublisherKey(key.PublicHex());
        page->SetFileOpener([this](const QString& path) {
            opened.push_back(path.toStdString());
            return true;
        });
        page->show();
    }
    void TearDown() override {
        // A held reply is released first, so the server thread can finish. The page is destroyed
        // before TMPDIR is unset.
        server.release = true;
        page.reset();
        unsetenv("TMPDIR");
    }

    // The reason is pasted into the JSON unescaped, so a case can send markup as its reason.
    void Offer(const std::string& version, const std::string& path, int result = 0,
               const std::string& reason = "") {
        std::lock_guard<std::mutex> lock(replyLock);
        reply = "{\"result\":" + std::to_string(result) + ",\"reason\":\"" + reason + "\",\"version\":\"" +
                version + "\",\"downUrl\":\"" + server.Url(path) + "\",\"description\":\"通话更清晰\"}";
    }
    bool Check() {
        // The spy exists before StartCheck, so an answer that arrives quickly is still counted.
        QSignalSpy finished(page.get(), &CUpdateAppDlg::checkFinished);
        page->StartCheck();
        return QTest::qWaitFor([&] { return finished.count() == 1; }, 30000);
    }
    // Presses "下载" and waits until the page has handled the outcome; the boxes it showed.
    std::vector<std::pair<QString, QString>> Download() {
        // The answerer lives until the outcome is handled, so a box shown at any point of the
        // download is caught and closed.
        BoxAnswerer answerer;
        QSignalSpy handled(page.get(), &CUpdateAppDlg::downloadHandled);
        QTest::mouseClick(page->DownloadButton(), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return handled.count() == 1; }, 30000));
        return answerer.seen;
    }
    int UpgradeRequests() {
        int count = 0;
        // Adds one for each recorded path equal to "/mobile/upgrade".
        for (const std::string& path : server.Seen()) count += path == "/mobile/upgrade";
        return count;
    }

    TestKey key;
    TestKey otherKey;
    std::string installer;
    std::mutex replyLock;
    std::string reply;
    LocalServer server;
    TempFolder folder;
    std::unique_ptr<ServerRequest> service;
    std::unique_ptr<CUpdateAppDlg> page;
    std::vector<std::string> opened;
};

struct CheckCase {
    const char* name;
    const char* offered;
    const char* program;
    int result;
    const char* reason;
    bool offersDownload;
    const char* status;  // the status line when no download is offered
};

TEST_F(UpdatePageTest, CheckShowsNewVersionCurrentOrTheFailureReason) {
    // A refusal (result 7) shows the given reason. It shows the generic text when the reason is
    // empty or contains markup.
    const CheckCase cases[] = {
        {"newer", "1.0.0.2", "1.0.0.1", 0, "", true, ""},
        {"equal", "1.0.0.1", "1.0.0.1", 0, "", false, kCurrent},
        {"two-digit last part", "1.0.0.10", "1.0.0.9", 0, "", false, kCurrent},
        {"refused", "1.0.0.2", "1.0.0.1", 7, "服务维护中", false, "服务维护中"},
        {"refused without a reason", "1.0.0.2", "1.0.0.1", 7, "", false, "操作失败，请稍后再试"},
        {"refused with markup", "1.0.0.2", "1.0.0.1", 7, "<b>x</b>", false, "操作失败，请稍后再试"},
    };
    for (const CheckCase& c : cases) {
        CQuelmiApp::Instance()->SetVersion(c.program);
        Offer(c.offered, "/d/QuelmiSetup.bin", c.result, c.reason);
        // The result arrives only through checkFinished, so the checks right below see the
        // checking state.
        page->StartCheck();
        // The checking state shows at once; the result comes from the worker thread.
        EXPECT_TRUE(Shown(page->Animation()) && Shown(page->CheckingLabel())) << c.name;
        EXPECT_GT(page->Animation()->FrameCount(), 1) << c.name;  // decoded on the first check
        EXPECT_FALSE(Shown(page->StatusLabel()) || Shown(page->DownloadButton())) << c.name;
        QSignalSpy finished(page.get(), &CUpdateAppDlg::checkFinished);
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 30000)) << c.name;

        EXPECT_FALSE(Shown(page->Animation()) || Shown(page->CheckingLabel())) << c.name;
        EXPECT_EQ(Shown(page->DownloadButton()), c.offersDownload) << c.name;
        EXPECT_EQ(Shown(page->VersionLabel()), c.offersDownload) << c.name;
        EXPECT_EQ(Shown(page->DescriptionLabel()), c.offersDownload) << c.name;
        EXPECT_EQ(Shown(page->StatusLabel()), !c.offersDownload) << c.name;
        if (c.offersDownload) {
            EXPECT_EQ(page->VersionLabel()->text().toStdString(), std::string("发现新版本：") + c.offered);
            EXPECT_EQ(page->DescriptionLabel()->text().toStdString(), "通话更清晰");
        } else {
            EXPECT_EQ(page->StatusLabel()->text().toStdString(), c.status) << c.name;
        }
    }
    // No check is left running after all six cases.
    EXPECT_EQ(page->RunningChecks(), 0);
}

TEST_F(UpdatePageTest, VerifiedInstallerIsOpened) {
    Offer("1.0.0.2", "/d/QuelmiSetup.bin");
    ASSERT_TRUE(Check());
    EXPECT_TRUE(Download().empty());
    ASSERT_EQ(opened.size(), 1u);
    // The opened file lies under the folder set as TMPDIR, and its bytes are the served installer.
    EXPECT_EQ(opened[0].rfind(folder.Path() + "/", 0), 0u) << opened[0];
    EXPECT_EQ(ReadFile(opened[0]), installer);
    EXPECT_EQ(page->DownloadWindow(), nullptr);
}

TEST_F(UpdatePageTest, BuildWithoutAPublisherKeySaysSoBeforeDownloading) {
    Offer("1.0.0.2", "/d/QuelmiSetup.bin");
    ASSERT_TRUE(Check());
    // The key is cleared after the check and before the click, so the refusal comes at download
    // time.
    page->SetPublisherKey("");
    const auto boxes = Download();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].second.toStdString(), "此版本无法校验安装包，请到官网下载新版本");
    EXPECT_EQ(page->DownloadWindow(), nullptr);
    // The installer address was never requested.
    for (const std::string& path : server.Seen()) EXPECT_NE(path, "/d/QuelmiSetup.bin");
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(folder.Entries().empty());
}

TEST_F(UpdatePageTest, BadSignatureIsNeitherOpenedNorKept) {
    Offer("1.0.0.2", "/forged/QuelmiSetup.bin");
    ASSERT_TRUE(Check());
    const auto boxes = Download();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first.toStdString(), "提示");
    EXPECT_EQ(boxes[0].second.toStdString(), kFailure);
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(folder.Entries().empty());
    EXPECT_EQ(page->DownloadWindow(), nullptr);
    // The cause is written to the process error log.
    EXPECT_NE(ReadFile(ErrorLog::Instance()->Path())
                  .find("rejected: the signature does not match the publisher key"),
              std::string::npos);
}

// A validly signed older release offered as the new version, or the new release's
// manifest beside other bytes, is refused like a failed download: never opened, deleted.
TEST_F(UpdatePageTest, OlderOrAlteredInstallerOfferedAsNewerIsRefused) {
    const struct {
        const char* path;
        const char* logged;
    } cases[] = {
        {"/old-signed-file/QuelmiSetup.bin", "rejected: the manifest does not start with its header line"},
        {"/old-manifest/QuelmiSetup.bin",
         "rejected: the signed version 1.0.0.0 is not the offered version 1.0.0.2"},
        {"/tampered/QuelmiSetup.bin", "rejected: the file's SHA-256 does not match the manifest"},
    };
    for (const auto& c : cases) {
        Offer("1.0.0.2", c.path);
        ASSERT_TRUE(Check()) << c.path;
        const auto boxes = Download();
        ASSERT_EQ(boxes.size(), 1u) << c.path;
        EXPECT_EQ(boxes[0].second.toStdString(), kFailure) << c.path;
        EXPECT_TRUE(opened.empty()) << c.path;
        EXPECT_TRUE(folder.Entries().empty()) << c.path;
        EXPECT_NE(ReadFile(ErrorLog::Instance()->Path()).find(c.logged), std::string::npos) << c.path;
    }
}

TEST_F(UpdatePageTest, MissingInstallerShowsTheFailureBox) {
    Offer("1.0.0.2", "/missing/QuelmiSetup.bin");
    ASSERT_TRUE(Check());
    const auto boxes = Download();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].second.toStdString(), kFailure);
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(folder.Entries().empty());
}

TEST_F(UpdatePageTest, CancelClosesTheWindowWithoutMessage) {
    Offer("1.0.0.2", "/held/QuelmiSetup.bin");
    ASSERT_TRUE(Check());
    BoxAnswerer answerer;
    QSignalSpy handled(page.get(), &CUpdateAppDlg::downloadHandled);
    QTest::mouseClick(page->DownloadButton(), Qt::LeftButton);
    QPointer<CDlgDownload> window = page->DownloadWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    // The version label ends in " ("; the received and total labels carry on the same line.
    EXPECT_EQ(window->VersionLabel()->text().toStdString(), "正在下载Quelmi网络电话1.0.0.2 (");
    // The first kilobyte arrives, then the server holds the rest.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window && window->ProgressBar()->value() == 1024; }, 30000));
    // 200000 bytes / 1048576 ≈ 0.1907, shown as "0.19"; the 1024 bytes received ≈ 0.00098, shown
    // as "0.00".
    EXPECT_EQ(window->TotalLabel()->text().toStdString(), "MB/0.19MB)");
    EXPECT_EQ(window->ReceivedLabel()->text().toStdString(), "0.00");
    // The bar's maximum is the announced Content-Length.
    EXPECT_EQ(window->ProgressBar()->maximum(), 200000);

    // Selecting the page while the window exists starts no check.
    page->StartCheck();
    // While the download window exists, StartCheck starts nothing.
    EXPECT_EQ(page->RunningChecks(), 0);

    QTest::mouseClick(window->CancelButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return handled.count() == 1; }, 30000));
    EXPECT_TRUE(answerer.seen.empty());
    EXPECT_EQ(page->DownloadWindow(), nullptr);
    EXPECT_TRUE(opened.empty());
    // One update request only: the StartCheck above sent none.
    EXPECT_EQ(UpgradeRequests(), 1);
    // The partial file may be removed shortly after downloadHandled, so this waits for the folder
    // to empty.
    ASSERT_TRUE(QTest::qWaitFor([&] { return folder.Entries().empty(); }, 30000));
}

TEST_F(UpdatePageTest, DownloadAgainReplacesTheWindowAndFetchesAgain) {
    Offer("1.0.0.2", "/held/QuelmiSetup.bin");
    ASSERT_TRUE(Check());
    QSignalSpy handled(page.get(), &CUpdateAppDlg::downloadHandled);
    QTest::mouseClick(page->DownloadButton(), Qt::LeftButton);
    QPointer<CDlgDownload> first = page->DownloadWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first && first->ProgressBar()->value() > 0; }, 30000));
    // A second click while the first download is held replaces the window. The first download's
    // outcome is not reported as handled, since one handled signal is expected after the release.
    QTest::mouseClick(page->DownloadButton(), Qt::LeftButton);
    ASSERT_NE(page->DownloadWindow(), nullptr);
    EXPECT_NE(page->DownloadWindow(), first.data());
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 30000));  // the old one is gone
    server.release = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return handled.count() == 1; }, 30000));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(ReadFile(opened[0]), std::string(200000, 'h'));
    int fetches = 0;
    for (const std::string& path : server.Seen()) fetches += path == "/held/QuelmiSetup.bin";
    // Both downloads requested the installer, one per window.
    EXPECT_EQ(fetches, 2);
}

// The whole road against the sandbox service: its update reply, its installer and
// the publisher key its client configuration carries.
TEST(UpdatePageSandbox, SandboxInstallerVerifiesUnderTheConfiguredKeyAndOpens) {
    SandboxService::Options options;
    options.executable = QUELMI_SANDBOX_SERVICE;
    options.latestVersion = "1.0.0.1";
    SandboxService sandbox(options);
    std::string error;
    ASSERT_TRUE(sandbox.Start(&error)) << error;
    // The sandbox signs with its committed sandbox-only key.
    EXPECT_EQ(sandbox.PublisherKey(), "13f05c84190066d839d1ddf6f291557b305550c8ef9cef387873fd5afd540683");
    const AppConfig saved = AppConfig::Get();
    // The sandbox's client configuration is installed process-wide; the saved one is put back at
    // the end.
    AppConfig::Set(AppConfig::FromText(ReadFile(sandbox.ClientConfigPath())));
    ASSERT_EQ(AppConfig::Get().publisherKey, sandbox.PublisherKey());
    ServerRequest service(AppConfig::Get());
    TempFolder folder;
    setenv("TMPDIR", folder.Path().c_str(), 1);
    std::vector<std::string> opened;
    {
        CUpdateAppDlg page{TestServices()};  // takes the configured publisher key
        page.SetServerRequest(&service);
        page.SetFileOpener([&](const QString& path) {
            opened.push_back(path.toStdString());
            return true;
        });
        page.show();
        QSignalSpy finished(&page, &CUpdateAppDlg::checkFinished);

        // A wrong password makes the check fail with a non-empty status that is not the
        // already-current text.
        service.SetAccount(sandbox.DemoAccountId(), "wrong-password");
        page.StartCheck();
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 30000));
        EXPECT_TRUE(Shown(page.StatusLabel()));
        EXPECT_FALSE(Shown(page.DownloadButton()));
        EXPECT_FALSE(page.StatusLabel()->text().isEmpty());
        EXPECT_NE(page.StatusLabel()->text().toStdString(), kCurrent);

        service.SetAccount(sandbox.DemoAccountId(), sandbox.DemoPassword());
        // Program equal to the latest version, so the status is the already-current text.
        CQuelmiApp::Instance()->SetVersion("1.0.0.1");
        page.StartCheck();
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 2; }, 30000));
        EXPECT_EQ(page.StatusLabel()->text().toStdString(), kCurrent);
        EXPECT_FALSE(Shown(page.DownloadButton()));

        CQuelmiApp::Instance()->SetVersion("1.0.0.0");
        page.StartCheck();
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 3; }, 30000));
        EXPECT_EQ(page.VersionLabel()->text().toStdString(), "发现新版本：1.0.0.1");
        ASSERT_TRUE(Shown(page.DownloadButton()));

        BoxAnswerer answerer;
        QSignalSpy handled(&page, &CUpdateAppDlg::downloadHandled);
        QTest::mouseClick(page.DownloadButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return handled.count() == 1; }, 30000));
        // No message box was shown, so the sandbox installer passed verification under the
        // configured key.
        EXPECT_TRUE(answerer.seen.empty());
    }
    unsetenv("TMPDIR");
    AppConfig::Set(saved);
    ASSERT_EQ(opened.size(), 1u);
    // The sandbox installer is a text file whose name carries the version and whose content starts
    // with "Quelmi sandbox".
    EXPECT_EQ(opened[0].substr(opened[0].rfind('/')), "/QuelmiSetup-1.0.0.1.txt");
    EXPECT_EQ(ReadFile(opened[0]).rfind("Quelmi sandbox", 0), 0u);
}

// The service stops answering: selecting the page again and again sends one
// check, and closing the page (leaving it, quitting) does not wait for it.
TEST(UpdatePageSandbox, OneCheckAtATimeAndClosingNeverWaitsForASilentService) {
    SandboxService::Options options;
    options.executable = QUELMI_SANDBOX_SERVICE;
    SandboxService sandbox(options);
    std::string error;
    ASSERT_TRUE(sandbox.Start(&error)) << error;
    const AppConfig saved = AppConfig::Get();
    AppConfig::Set(AppConfig::FromText(ReadFile(sandbox.ClientConfigPath())));
    ServerRequest service(AppConfig::Get());
    service.SetAccount(sandbox.DemoAccountId(), sandbox.DemoPassword());
    CQuelmiApp::Instance()->SetVersion("1.0.0.1");
    auto page = std::make_unique<CUpdateAppDlg>(TestServices());
    page->SetServerRequest(&service);
    page->show();
    QSignalSpy finished(page.get(), &CUpdateAppDlg::checkFinished);
    {
        // While the service holds requests, three StartCheck calls leave one held request and one
        // running check.
        SilentSandbox silent(sandbox);
        ASSERT_TRUE(silent.On());
        for (int i = 0; i < 3; ++i) page->StartCheck();
        ASSERT_TRUE(QTest::qWaitFor([&] { return silent.Held() == 1; }, 30000));
        EXPECT_EQ(page->RunningChecks(), 1);
        EXPECT_EQ(ServiceTask::Running(), 1);
        EXPECT_TRUE(Shown(page->Animation()) && Shown(page->CheckingLabel()));
    }
    // After the silent scope ends, the held check gets its answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([] { return ServiceTask::Running() == 0; }, 30000));
    // One more event pass, so a second queued checkFinished would be counted before the check that
    // only one arrived.
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 1);  // one answer for the three selections
    EXPECT_EQ(page->StatusLabel()->text().toStdString(), kCurrent);

    SilentSandbox silent(sandbox);
    ASSERT_TRUE(silent.On());
    page->StartCheck();
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.Held() == 1; }, 30000));
    // Destroying the page with the check still out leaves no task outstanding, while its worker
    // keeps running until the request is released.
    page.reset();  // the check is still out
    EXPECT_EQ(ServiceTask::Outstanding(), 0);
    EXPECT_EQ(ServiceTask::Running(), 1);
    ASSERT_TRUE(silent.Release());
    ASSERT_TRUE(QTest::qWaitFor([] { return ServiceTask::Running() == 0; }, 30000));
    // Puts back the configuration saved before the sandbox one was installed.
    AppConfig::Set(saved);
}

}  // namespace
