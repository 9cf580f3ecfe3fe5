#pragma once

#include <QByteArray>
#include <QString>
#include <string>

#include "shared/SkinPopup.h"

class CColorButton;
class CGdipButton;
class CStaticEx;
class InstallerDownload;
class QProgressBar;

// CDlgDownload (dialog 241): the pop-up "正在下载..." that fetches the installer
// on its own thread and shows the progress in megabytes. "取消" only raises the
// cancel flag; the outcome events are forwarded unchanged to the owner (the
// update page), which destroys this window. The popup frame has a minimise
// button where the others have their close button.
class CDlgDownload : public CSkinPopup {
    Q_OBJECT
public:
    explicit CDlgDownload(QWidget* parent = nullptr);
    ~CDlgDownload() override;  // cancels a running download and waits for its thread

    // Starts fetching `downUrl` for `version` into the temporary folder.
    void Start(const std::string& downUrl, const std::string& version);

    CStaticEx* VersionLabel() const { return versionText_; }
    CStaticEx* ReceivedLabel() const { return received_; }
    CStaticEx* TotalLabel() const { return total_; }
    QProgressBar* ProgressBar() const { return progress_; }
    CColorButton* CancelButton() const { return cancel_; }
    CGdipButton* MinimiseButton() const { return minimise_; }
    const std::string& DownUrl() const { return downUrl_; }
    bool CancelRequested() const;

signals:
    void downloadDone(const QString& path, const QByteArray& manifest);  // _WM_DOWNLOAD_DONE
    void downloadFailed();                                               // _WM_DOWNLOAD_FAILED
    void downloadCancelled();                                            // _WM_DOWNLOAD_CANCELLED

public slots:
    // "取消" (also Escape): asks the download thread to stop.
    void OnCancel();
    void reject() override;

private:
    void OnTotal(qint64 bytes);
    void OnProgress(qint64 bytes);

    InstallerDownload* download_;
    std::string downUrl_;
    std::string version_;
    qint64 scale_ = 1;  // bytes per progress-bar step (the bar counts in int)

    CGdipButton* minimise_;
    CStaticEx* versionText_;
    CStaticEx* received_;
    CStaticEx* total_;
    QProgressBar* progress_;
    CColorButton* cancel_;
};
