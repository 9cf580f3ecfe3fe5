#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <atomic>
#include <string>

#include "tasks/TaskRunner.h"

// Fetches the installer named by the update reply as a task of its own, into a
// new private folder (mode 0700) under the temporary folder, and then its signed
// manifest (UpdateManifest) from the same address + ".sig"; the page checks both.
// Every event reaches this object's thread as the task's progress and is emitted
// there as a signal, named after the window message it stands for. A download
// that fails or is cancelled removes what it wrote.
class InstallerDownload : public QObject {
    Q_OBJECT
public:
    struct Limits {
        long connectTimeoutMs = 2000;
        long stallSeconds = 60;  // a transfer slower than 1 byte/s this long fails
        size_t maxManifestBytes = 4096;
        qint64 maxInstallerBytes = qint64(512) << 20;  // a bigger installer, announced or not, fails
    };

    explicit InstallerDownload(QObject* parent = nullptr);
    ~InstallerDownload() override;  // cancels a running download and waits for its work

    // The file name part of the address: what follows its last "/" (the whole
    // address when it holds none).
    static std::string FileNameOf(const std::string& downUrl);
    // The scheme of a well-formed address in lower case ("http", "ftp", ...);
    // empty when the address cannot be parsed. Only http and https are fetched.
    static std::string SchemeOf(const std::string& downUrl);

    // Starts the download; `tempFolder` empty means the platform's temporary
    // folder. False when a download is already running or could not start.
    bool Start(const std::string& downUrl, const std::string& tempFolder = std::string());
    // Asks the download to stop; it notices within its next transfer step.
    void Cancel() { cancel_ = true; }
    bool Cancelled() const { return cancel_; }
    void SetLimits(const Limits& limits) { limits_ = limits; }

signals:
    void downloadTotal(qint64 bytes);  // _WM_DOWNLOAD_TOTAL: the reply's Content-Length, -1 when it has none
    void downloadProgress(qint64 bytes);  // _WM_DOWNLOAD_PROGRESS: bytes received so far
    void downloadDone(const QString& path, const QByteArray& manifest);  // _WM_DOWNLOAD_DONE
    void downloadFailed();                                               // _WM_DOWNLOAD_FAILED
    void downloadCancelled();                                            // _WM_DOWNLOAD_CANCELLED

private:
    enum class Outcome { Done, Failed, Cancelled };
    void Run(const std::string& url, const std::string& tempFolder, const TaskRunner::Progress& progress);
    Outcome Fetch(const std::string& url, const std::string& target, QByteArray* manifest,
                  const TaskRunner::Progress& progress);

    TaskRunner::Task task_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> running_{false};
    Limits limits_;
};
