/*
 * Runs the update page: a version check, its result, and the download and verification of a new
 * installer. StartCheck shows the checking state and runs the service's CheckVersion through
 * ServiceTask::Run, or queues a failed answer when there is no service. ApplyCheck shows
 * UpdateCheck::Evaluate's outcome and records last_. OnDownload opens a CDlgDownload for last_.
 * Each of its outcomes closes it through CloseDownloadWindow and ends with downloadHandled, and a
 * finished download is first checked against its manifest. checkRunning_ limits checks to one, and
 * StartCheck does nothing while downloadWindow_ holds a window.
 */
#include "update/UpdateAppDlg.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QUrl>

#include "app/AppConfig.h"
#include "app/AppServices.h"
#include "app/ErrorLog.h"
#include "controls/ColorButton.h"
#include "controls/DlgMessage.h"
#include "controls/PictureEx.h"
#include "controls/Skin.h"
#include "controls/StaticEx.h"
#include "service/ServerRequest.h"
#include "service/ServiceFailure.h"
#include "service/ServiceTask.h"
#include "service/SignatureCheck.h"
#include "service/UpdateCheck.h"
#include "service/UpdateManifest.h"
#include "update/DlgDownload.h"

namespace {
constexpr const char* kModule = "UpdateAppDlg";
constexpr int kHeaderImage = 203;
constexpr int kHeaderHeight = 115;
constexpr int kAnimation = 234;
constexpr int kWidth = 480;
constexpr int kHeight = 400;

// Gives the page's text a shared look; Layout later centres the checking and status lines.
CStaticEx* MakeLabel(QWidget* parent, const QString& text = QString()) {
    auto* label = new CStaticEx(text, parent);
    label->SetTextFont(16);
    label->SetTextColor(QColor(51, 51, 51));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}
}  // namespace

CUpdateAppDlg::CUpdateAppDlg(AppServices& services, QWidget* parent) : QWidget(parent), services_(services) {
    publisherKey_ = AppConfig::Get().publisherKey;
    // The default opener hands the path to the desktop as a file URL and returns whether that
    // worked; SetFileOpener replaces it.
    opener_ = [](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };

    animation_ = new CPictureEx(this);  // its frames are decoded when a check first shows it
    checking_ = MakeLabel(this, QStringLiteral("正在检查更新..."));
    status_ = MakeLabel(this, QString::fromUtf8(UpdateCheck::kCurrentText));
    newVersion_ = MakeLabel(this);
    newVersion_->setWordWrap(false);
    description_ = MakeLabel(this);
    description_->setWordWrap(true);
    download_ = new CColorButton(QStringLiteral("下载"), this);
    download_->SetBkColors(Skin::Purple(), Skin::Purple().lighter(115), Skin::Purple().darker(115));
    download_->SetTextColor(Qt::white);
    download_->SetCentered(true);
    download_->SetRightText(QString());
    download_->SetCaptionFont(14);
    connect(download_, &QAbstractButton::clicked, this, &CUpdateAppDlg::OnDownload);

    // Everything starts hidden, so until StartCheck the page shows only the white background and
    // the header image.
    for (QWidget* w : std::initializer_list<QWidget*>{animation_, checking_, status_, newVersion_,
                                                      description_, download_})
        w->hide();
    resize(kWidth, kHeight);
    Layout();
}

CUpdateAppDlg::~CUpdateAppDlg() {
    // A check still out is not waited for: its worker is detached and its answer dropped.
    CloseDownloadWindow();
}

void CUpdateAppDlg::resizeEvent(QResizeEvent*) {
    Layout();
}

// checking_ and status_ share one rectangle, and so do the tops of animation_ and newVersion_; the
// show and hide calls keep only one of each pair visible. At width 480, mid is 240, so the
// animation spans x 190–290 and the button spans x 180–300.
void CUpdateAppDlg::Layout() {
    const int mid = width() / 2;
    animation_->setGeometry(mid - 50, 145, 100, 100);
    newVersion_->setGeometry(50, 145, width() - 100, 25);
    description_->setGeometry(50, 180, width() - 100, 120);
    download_->setGeometry(mid - 60, 310, 120, 30);
    checking_->setGeometry(50, 265, width() - 100, 25);
    status_->setGeometry(50, 265, width() - 100, 25);
    checking_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    status_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
}

void CUpdateAppDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QImage header = Skin::Picture(kHeaderImage);
    if (!header.isNull()) p.drawImage(QRect(0, 0, width(), kHeaderHeight), header);
}

void CUpdateAppDlg::ShowChecking() {
    // Frames are loaded on the first check only; later checks reuse them.
    if (animation_->FrameCount() == 0) animation_->Load(kAnimation);
    animation_->show();
    animation_->Draw();
    checking_->show();
    status_->hide();
    newVersion_->hide();
    description_->hide();
    download_->hide();
    // The hidden status line goes back to the default text, so an old failure reason cannot
    // reappear before the next answer.
    status_->setText(QString::fromUtf8(UpdateCheck::kCurrentText));
}

void CUpdateAppDlg::StartCheck() {
    try {
        if (downloadWindow_) return;
        ShowChecking();
        // One check at a time: selecting the page again while one is out waits for that one.
        if (checkRunning_) return;
        // A client set through SetServerRequest wins; otherwise the application's client is
        // fetched anew for each check.
        ServerRequest* service = service_ != nullptr ? service_ : services_.serverRequest();
        if (service == nullptr) {
            // Without a service client the check fails, answered like any other check.
            checkRunning_ = true;
            // The call is queued so that the failure, like a real answer, is applied after
            // StartCheck returns. checkRunning_ stays true until then, so a second call in between
            // waits for it.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    checkRunning_ = false;
                    ApplyCheck(-1, QString(), VersionInfo());
                },
                Qt::QueuedConnection);
            return;
        }
        struct Answer {
            int status = -1;
            std::string reason;
            VersionInfo info;
        };
        // The first lambda builds the answer with the request, and the second applies it on this
        // page. Run's result becomes checkRunning_, and a false result is handled just below as a
        // failed check.
        checkRunning_ = ServiceTask::Run<Answer>(
            this, *service,
            [](ServerRequest& request) {
                Answer answer;
                answer.status = request.CheckVersion(answer.reason, answer.info);
                return answer;
            },
            [this](const Answer& answer) {
                // Cleared before ApplyCheck, so a StartCheck prompted by checkFinished can start a
                // fresh check.
                checkRunning_ = false;
                ApplyCheck(answer.status, QString::fromStdString(answer.reason), answer.info);
            });
        if (!checkRunning_) ApplyCheck(-1, QString(), VersionInfo());
    } catch (...) {
        QUELMI_LOG(kModule, "StartCheck exception");
    }
}

void CUpdateAppDlg::ApplyCheck(int status, const QString& reason, const VersionInfo& info) {
    try {
        const std::string programVersion = services_.version();
        // A failure shows the service's own reason only when it gave one in plain words.
        const std::string shown =
            status == 0 ? reason.toStdString()
                        : ServiceFailure::UserText(status, reason.toStdString(), kModule, "CheckVersion");
        const UpdateOutcome outcome = UpdateCheck::Evaluate(status, shown, info, programVersion);
        animation_->Stop();
        animation_->hide();
        checking_->hide();
        status_->setText(QString::fromStdString(outcome.statusText));
        if (outcome.kind == UpdateOutcome::NewVersion) {
            // last_ changes only for a new version or a successful check, so a failed check keeps
            // the version offered before it.
            last_ = info;
            newVersion_->setText(QString::fromStdString(outcome.versionText));
            description_->setText(QString::fromStdString(outcome.descriptionText));
            status_->hide();
            newVersion_->show();
            description_->show();
            download_->show();
            emit updateFound(newVersion_->text());
        } else {
            if (status == 0) last_ = info;
            newVersion_->hide();
            description_->hide();
            download_->hide();
            status_->show();
        }
    } catch (...) {
        QUELMI_LOG(kModule, "ApplyCheck exception");
    }
    // Emitted outside the try, so listeners hear of the end even when applying the answer threw.
    emit checkFinished();
}

CDlgDownload* CUpdateAppDlg::DownloadWindow() const {
    return downloadWindow_.data();
}

void CUpdateAppDlg::OnDownload() {
    try {
        // Any existing download window is cancelled and dropped before the new one is made.
        CloseDownloadWindow();
        if (!SignatureCheck::IsPublisherKey(publisherKey_)) {
            // Nothing downloaded could be checked: say so now rather than after the download.
            QUELMI_LOG(kModule, "OnDownload: this build has no publisher key to check an installer with");
            CDlgMessage box(this);
            box.SetMessage(QStringLiteral("提示"), QStringLiteral("此版本无法校验安装包，请到官网下载新版本"),
                           true);
            box.exec();
            // Emitted even though nothing was downloaded, so listeners still hear that the action
            // ended.
            emit downloadHandled();
            return;
        }
        auto* window = new CDlgDownload(this);
        downloadWindow_ = window;
        connect(window, &CDlgDownload::downloadDone, this, &CUpdateAppDlg::OnDownloadDone);
        connect(window, &CDlgDownload::downloadFailed, this, &CUpdateAppDlg::OnDownloadFailed);
        connect(window, &CDlgDownload::downloadCancelled, this, &CUpdateAppDlg::OnDownloadCancelled);
        // Kept apart from last_, because a check still out when "下载" was pressed may change last_;
        // the verification then still expects the version actually offered.
        downloadVersion_ = last_.version;
        window->show();
        window->Start(last_.downUrl, last_.version);
    } catch (...) {
        QUELMI_LOG(kModule, "OnDownload exception");
    }
}

void CUpdateAppDlg::CloseDownloadWindow() {
    CDlgDownload* window = downloadWindow_.data();
    // Cleared first, so DownloadWindow() returns null and StartCheck works again while this window
    // waits for deletion.
    downloadWindow_.clear();
    if (window == nullptr) return;
    // Its outcome events must not reach this page any more.
    window->disconnect(this);
    // OnCancel only raises the cancel flag; the window's destructor, run through deleteLater,
    // waits for the download thread.
    window->OnCancel();
    window->hide();
    // The window may be the sender of the event being handled: let it go once that returns.
    window->deleteLater();
}

void CUpdateAppDlg::OnDownloadDone(const QString& path, const QByteArray& manifest) {
    try {
        // Copied first, because path refers to the emitting window's argument and that window is
        // closed next.
        const QString file = path;
        CloseDownloadWindow();
        UpdateManifest::Expectation expected;
        expected.publisherKey = publisherKey_;
        expected.offeredVersion = downloadVersion_;
        // The running version lets the check refuse an installer that is not newer than the
        // program.
        expected.runningVersion = services_.version();
        std::string reason;
        const bool verified =
            UpdateManifest::CheckInstaller(manifest.toStdString(), file.toStdString(), expected, &reason);
        if (verified) {
            // A verified installer that cannot be opened is only logged; no box is shown.
            if (!opener_ || !opener_(file)) QUELMI_LOG(kModule, "cannot open " + file.toStdString());
        } else {
            QUELMI_LOG(kModule, "installer " + file.toStdString() + " rejected: " + reason);
            QFile::remove(file);
            // QDir::rmdir removes the folder only when it is empty, so it goes only once the
            // rejected file is gone.
            QDir().rmdir(QFileInfo(file).absolutePath());
            ShowFailureBox();
        }
    } catch (...) {
        QUELMI_LOG(kModule, "OnDownloadDone exception");
    }
    // Emitted outside the try, after any box has been closed.
    emit downloadHandled();
}

void CUpdateAppDlg::OnDownloadFailed() {
    try {
        CloseDownloadWindow();
        ShowFailureBox();
    } catch (...) {
        QUELMI_LOG(kModule, "OnDownloadFailed exception");
    }
    emit downloadHandled();
}

void CUpdateAppDlg::OnDownloadCancelled() {
    try {
        CloseDownloadWindow();
    } catch (...) {
        QUELMI_LOG(kModule, "OnDownloadCancelled exception");
    }
    emit downloadHandled();
}

void CUpdateAppDlg::ShowFailureBox() {
    CDlgMessage box(this);
    box.SetMessage(QStringLiteral("提示"), QStringLiteral("下载失败，请稍后再试"), true);
    box.exec();
}
