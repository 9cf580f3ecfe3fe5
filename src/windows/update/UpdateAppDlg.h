#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>

#include "service/ServiceTypes.h"

class AppServices;
class CColorButton;
class CDlgDownload;
class CPictureEx;
class CStaticEx;
class ServerRequest;

// CUpdateAppDlg (dialog 147): the settings sub-page "检查更新". Each selection of
// the page asks the service for the newest version on a worker thread and shows
// that the program is current, the reason of a failure, or the new version with
// its description and "下载". "下载" opens CDlgDownload; a downloaded installer is
// opened only when its manifest is signed by the publisher for the offered version,
// that version is newer than the program's, and the file matches the manifest.
class CUpdateAppDlg : public QWidget {
    Q_OBJECT
public:
    // Opens a verified installer with the desktop's default action; true when it could.
    using FileOpener = std::function<bool(const QString& path)>;

    explicit CUpdateAppDlg(AppServices& services, QWidget* parent = nullptr);
    ~CUpdateAppDlg() override;  // destroys the download window; never waits for a check

    // Starts a check off the GUI thread (the settings page calls it each time it
    // selects this page). One check at a time: while one is out, the page shows
    // the checking state again and that check's answer is the one applied. Does
    // nothing while a download window exists.
    void StartCheck();

    // Seams: the service client (default: the application's at the time of each
    // check; each check takes a copy of it), the publisher key
    // (default: the configuration's [update] publisherKey) and the opener
    // (default: QDesktopServices::openUrl).
    void SetServerRequest(ServerRequest* service) { service_ = service; }
    void SetPublisherKey(const std::string& hex) { publisherKey_ = hex; }
    void SetFileOpener(FileOpener opener) { opener_ = std::move(opener); }

    CPictureEx* Animation() const { return animation_; }
    CStaticEx* CheckingLabel() const { return checking_; }
    CStaticEx* StatusLabel() const { return status_; }
    CStaticEx* VersionLabel() const { return newVersion_; }
    CStaticEx* DescriptionLabel() const { return description_; }
    CColorButton* DownloadButton() const { return download_; }
    CDlgDownload* DownloadWindow() const;
    const VersionInfo& LastVersion() const { return last_; }
    int RunningChecks() const { return checkRunning_ ? 1 : 0; }

signals:
    // A check's result has been applied to the page.
    void checkFinished();
    // The check found a new version ("发现新版本：" and the version).
    void updateFound(const QString& versionText);
    // The download window's outcome has been handled (after any box was closed).
    void downloadHandled();

public slots:
    // "下载": replaces any download window with a new one fetching the offered version.
    void OnDownload();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    AppServices& services_;
    void ShowChecking();
    void ApplyCheck(int status, const QString& reason, const VersionInfo& info);
    void OnDownloadDone(const QString& path, const QByteArray& manifest);
    void OnDownloadFailed();
    void OnDownloadCancelled();
    void CloseDownloadWindow();
    void ShowFailureBox();
    void Layout();

    ServerRequest* service_ = nullptr;
    std::string publisherKey_;
    FileOpener opener_;
    VersionInfo last_;
    std::string downloadVersion_;  // the version offered when "下载" started the download
    QPointer<CDlgDownload> downloadWindow_;
    bool checkRunning_ = false;  // a check is out

    CPictureEx* animation_ = nullptr;
    CStaticEx* checking_ = nullptr;
    CStaticEx* status_ = nullptr;
    CStaticEx* newVersion_ = nullptr;
    CStaticEx* description_ = nullptr;
    CColorButton* download_ = nullptr;
};
