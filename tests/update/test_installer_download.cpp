/*
 * Runs InstallerDownload against a LocalServer on loopback. The fixture serves four routes before
 * Start(): a 5000-byte file with its signed manifest, the same file without one, a held
 * 200000-byte reply and a chunked reply with no size. Run() makes a fresh download and hooks an
 * Events receiver to its signals. It then waits until one outcome arrives. Tests check the
 * announced total, the progress steps, the final path and manifest bytes, the logged cause, and
 * that the target folder is empty after a failure or a cancel.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "UpdateTestSupport.h"
#include "app/ErrorLog.h"
#include "service/InstallerDownload.h"

namespace {

// Builds exactly `size` bytes from numbered lines, so a byte written at the wrong offset changes
// the content compared later; resize trims the last line to fit.
std::string Installer(size_t size) {
    std::string bytes;
    for (size_t i = 0; bytes.size() < size; ++i) bytes += "chunk " + std::to_string(i) + "\n";
    bytes.resize(size);
    return bytes;
}

// What the download thread reported, received on the test's thread through queued
// connections, as the download window receives it.
struct Events : QObject {
    // Queued connections deliver the download thread's signals only when the test thread processes
    // events, which QTest::qWaitFor does while it waits.
    explicit Events(InstallerDownload* download) {
        connect(
            download, &InstallerDownload::downloadTotal, this, [this](qint64 b) { totals.push_back(b); },
            Qt::QueuedConnection);
        connect(
            download, &InstallerDownload::downloadProgress, this, [this](qint64 b) { progress.push_back(b); },
            Qt::QueuedConnection);
        connect(
            download, &InstallerDownload::downloadDone, this,
            [this](const QString& path, const QByteArray& signature) { done.emplace_back(path, signature); },
            Qt::QueuedConnection);
        connect(
            download, &InstallerDownload::downloadFailed, this, [this] { ++failed; }, Qt::QueuedConnection);
        connect(
            download, &InstallerDownload::downloadCancelled, this, [this] { ++cancelled; },
            Qt::QueuedConnection);
    }
    // Each download is expected to end in exactly one of done, failed or cancelled; Run waits
    // until this sum is above zero.
    int Outcomes() const { return int(done.size()) + failed + cancelled; }

    std::vector<qint64> totals;
    std::vector<qint64> progress;
    std::vector<std::pair<QString, QByteArray>> done;
    int failed = 0;
    int cancelled = 0;
};

// One download against a local server into a folder of the test's own.
class InstallerDownloadTest : public testing::Test {
protected:
    // Registering routes must come before server.Start(); an ASSERT failure here ends the test
    // before it runs.
    void SetUp() override {
        installer = Installer(5000);
        server.AddFile("/d/QuelmiSetup.bin", installer);
        server.AddFile("/d/QuelmiSetup.bin.sig", SignedManifest(key, "1.0.0.2", installer));
        server.AddFile("/nosig/QuelmiSetup.bin", installer);
        server.AddHeldFile("/held/QuelmiSetup.bin", Installer(200000));
        server.AddFile("/chunked/QuelmiSetup.bin.sig", SignedManifest(key, "1.0.0.2", installer));
        // The chunked route sends the whole installer as one chunk with no Content-Length, so the
        // size is only known once the bytes have arrived.
        server.Routes().Get("/chunked/QuelmiSetup.bin",
                            [this](const httplib::Request&, httplib::Response& res) {
                                res.set_chunked_content_provider(
                                    "application/octet-stream", [this](size_t, httplib::DataSink& sink) {
                                        sink.write(installer.data(), installer.size());
                                        sink.done();
                                        return true;
                                    });
                            });
        ASSERT_TRUE(server.Start());
    }

    // Runs one download of `url` to its end; false when no outcome came in time.
    bool Run(const std::string& url) {
        // The receiver is destroyed before the download it listens to is replaced, so the old
        // receiver never outlives its sender.
        events.reset();
        download = std::make_unique<InstallerDownload>();
        // Limits are copied in before Start; a test changes `limits` before calling Run.
        download->SetLimits(limits);
        events = std::make_unique<Events>(download.get());
        // A refused Start returns false at once instead of waiting the full 30 seconds.
        if (!download->Start(url, folder.Path())) return false;
        return QTest::qWaitFor([this] { return events->Outcomes() > 0; }, 30000);
    }

    InstallerDownload::Limits limits;
    TestKey key;
    std::string installer;
    LocalServer server;
    TempFolder folder;
    std::unique_ptr<InstallerDownload> download;
    std::unique_ptr<Events> events;
};

TEST_F(InstallerDownloadTest, CompleteDownloadReportsSizeProgressAndPathWithManifest) {
    ASSERT_TRUE(Run(server.Url("/d/QuelmiSetup.bin")));
    ASSERT_EQ(events->done.size(), 1u);
    EXPECT_EQ(events->failed + events->cancelled, 0);
    // set_content gives a Content-Length, so a single total of 5000 is reported.
    ASSERT_EQ(events->totals, std::vector<qint64>{5000});
    // Progress comes in chunks of at most 1024 bytes, rising to the whole size.
    ASSERT_GE(events->progress.size(), 5u);
    // Each report must rise by between 1 and 1024 bytes; 5000 bytes then need at least five
    // reports (4 × 1024 = 4096 < 5000).
    qint64 last = 0;
    for (const qint64 received : events->progress) {
        EXPECT_GT(received, last);
        EXPECT_LE(received - last, 1024);
        last = received;
    }
    EXPECT_EQ(last, 5000);

    const std::string path = events->done[0].first.toStdString();
    // The file lands in a subfolder of the given folder whose name starts with "quelmi-update-",
    // under the name taken from the address.
    EXPECT_EQ(path.rfind(folder.Path() + "/quelmi-update-", 0), 0u) << path;
    EXPECT_EQ(path.substr(path.size() - 16), "/QuelmiSetup.bin");
    EXPECT_EQ(ReadFile(path), installer);
    // The second value of downloadDone carries the manifest bytes exactly as served.
    EXPECT_EQ(events->done[0].second.toStdString(), SignedManifest(key, "1.0.0.2", installer));
    struct stat info {};
    ASSERT_EQ(::stat(path.substr(0, path.rfind('/')).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);  // a private folder nobody else can plant files in
}

// Download hosts that send the installer chunked give no size: the download goes
// on (the window shows its busy look) and still ends with the whole file.
TEST_F(InstallerDownloadTest, ReplyWithoutASizeDownloadsWhole) {
    ASSERT_TRUE(Run(server.Url("/chunked/QuelmiSetup.bin")));
    ASSERT_EQ(events->done.size(), 1u);
    // A total of -1 stands for an unknown size.
    EXPECT_EQ(events->totals, std::vector<qint64>{-1});
    ASSERT_FALSE(events->progress.empty());
    EXPECT_EQ(events->progress.back(), 5000);
    EXPECT_EQ(ReadFile(events->done[0].first.toStdString()), installer);
}

// An installer over the limit fails, whether its size is announced or only arrives.
TEST_F(InstallerDownloadTest, InstallerOverTheLimitFailsAndLeavesNoFile) {
    // The 5000-byte installer exceeds the 4000-byte limit. From /d/ the size is known from
    // Content-Length; from /chunked/ it only shows as bytes arrive. Both must fail, log the cause
    // and leave the folder empty.
    limits.maxInstallerBytes = 4000;
    for (const char* path : {"/d/QuelmiSetup.bin", "/chunked/QuelmiSetup.bin"}) {
        ASSERT_TRUE(Run(server.Url(path))) << path;
        EXPECT_EQ(events->failed, 1) << path;
        EXPECT_TRUE(events->done.empty()) << path;
        EXPECT_TRUE(folder.Entries().empty()) << path;
        const std::string log = ReadFile(ErrorLog::Instance()->Path());
        EXPECT_NE(log.find(server.Url(path) + ": the installer is larger than 4000 bytes"), std::string::npos)
            << path;
    }
}

struct FailureCase {
    const char* name;
    std::string url;  // relative to the local server unless it has a scheme
};

// Every way the download can fail ends in downloadFailed with nothing left behind.
TEST_F(InstallerDownloadTest, FailuresEndInFailedAndLeaveNoFile) {
    // Covers a missing file, a missing manifest (the .sig is a 404), a non-http scheme, a file
    // address, an address ending in '/', and port 1 where nothing listens.
    const FailureCase cases[] = {
        {"404", "/missing/QuelmiSetup.bin"},
        {"no signature", "/nosig/QuelmiSetup.bin"},
        {"another scheme", "ftp://127.0.0.1/QuelmiSetup.bin"},
        {"a local file", "file:///etc/hostname"},
        {"no file name", "/d/"},
        {"nobody listening", "http://127.0.0.1:1/QuelmiSetup.bin"},
    };
    for (const FailureCase& c : cases) {
        // Paths beginning with '/' are made into addresses on the local server; the others are
        // used as they stand.
        const std::string url = c.url[0] == '/' ? server.Url(c.url) : c.url;
        ASSERT_TRUE(Run(url)) << c.name;
        EXPECT_EQ(events->failed, 1) << c.name;
        EXPECT_EQ(events->done.size() + size_t(events->cancelled), 0u) << c.name;
        EXPECT_TRUE(folder.Entries().empty()) << c.name;
    }
    // Each failure is logged with its cause.
    ASSERT_NE(ErrorLog::Instance(), nullptr);
    const std::string log = ReadFile(ErrorLog::Instance()->Path());
    // The no-signature case is logged as the 404 of its ".sig" address, not of the installer.
    for (const std::string& cause :
         {server.Url("/missing/QuelmiSetup.bin") + ": HTTP status 404",
          server.Url("/nosig/QuelmiSetup.bin.sig") + ": HTTP status 404",
          std::string("not an http or https address: ftp://127.0.0.1/QuelmiSetup.bin"),
          std::string("no file name in the address: ") + server.Url("/d/")}) {
        EXPECT_NE(log.find(cause), std::string::npos) << cause;
    }
}

TEST_F(InstallerDownloadTest, CancelStopsTheTransferAndRemovesThePartialFile) {
    // Run is not used here, so the test can act while the transfer is still open.
    download = std::make_unique<InstallerDownload>();
    Events seen(download.get());
    // With the default of 1024, the held route sends its first 1024 bytes and then waits for
    // `release`, or at most ten seconds.
    ASSERT_TRUE(download->Start(server.Url("/held/QuelmiSetup.bin"), folder.Path()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.progress.empty(); }, 30000));
    EXPECT_FALSE(folder.Entries().empty());  // the partial file exists while it runs
    // A second Start while a download runs is refused.
    EXPECT_FALSE(download->Start(server.Url("/d/QuelmiSetup.bin"), folder.Path()));  // one at a time
    download->Cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.cancelled > 0; }, 30000));
    // Releasing only after the cancel has been reported lets the server thread finish instead of
    // waiting out its hold.
    server.release = true;
    EXPECT_EQ(seen.failed + int(seen.done.size()), 0);
    // The last progress stays below the 200000-byte size, so the transfer stopped before the held
    // bytes came.
    EXPECT_LT(seen.progress.back(), 200000);
    EXPECT_TRUE(folder.Entries().empty());
}

// FileNameOf returns the text after the last '/', the whole string when it has none, and empty
// when the address ends in '/', which is why "/d/" fails above.
TEST(InstallerDownloadName, FileNameIsThePartAfterTheLastSlash) {
    EXPECT_EQ(InstallerDownload::FileNameOf("http://h:1/a/b/QuelmiSetup_1.0.0.2.exe"),
              "QuelmiSetup_1.0.0.2.exe");
    EXPECT_EQ(InstallerDownload::FileNameOf("QuelmiSetup.exe"), "QuelmiSetup.exe");
    EXPECT_EQ(InstallerDownload::FileNameOf("http://h/d/"), "");
}

}  // namespace
