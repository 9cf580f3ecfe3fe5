/*
 * Shows an installer download's progress in a small pop-up. The constructor builds a one-line text
 * from three labels, a progress bar, and the cancel and minimise buttons. It then creates the
 * InstallerDownload and connects all of its signals queued, so every slot runs from this window's
 * event loop. OnTotal sizes the bar once the size is known and OnProgress moves it. The done,
 * failed and cancelled signals pass straight on to this window's own signals for the owner.
 */
#include "update/DlgDownload.h"

#include <QProgressBar>
#include <climits>

#include "app/ErrorLog.h"
#include "controls/ColorButton.h"
#include "controls/GdipButton.h"
#include "controls/Skin.h"
#include "controls/StaticEx.h"
#include "controls/WindowPlace.h"
#include "service/InstallerDownload.h"

namespace {
constexpr const char* kModule = "DlgDownload";
constexpr int kWidth = 400;
constexpr int kHeight = 180;
constexpr int kMinimiseImage = 195;
// Bytes per megabyte (1024 × 1024): 3,145,728 bytes show as 3.00.
constexpr double kMegabyte = 1048576.0;

// Every label sits on the row at y 60 and is 20 px high; only x, width and alignment differ.
CStaticEx* MakeLabel(QWidget* parent, int x, int width, Qt::Alignment align) {
    auto* label = new CStaticEx(QString(), parent);
    label->SetTextFont(12);
    label->SetTextColor(QColor(51, 51, 51));
    label->setAlignment(align | Qt::AlignVCenter);
    label->setWordWrap(false);
    label->setGeometry(x, 60, width, 20);
    return label;
}
}  // namespace

CDlgDownload::CDlgDownload(QWidget* parent)
    : CSkinPopup(QStringLiteral("正在下载"), kWidth, kHeight, parent) {
    setModal(false);
    setWindowTitle(QStringLiteral("正在下载..."));
    setWindowIcon(Skin::ProgramIcon());
    WindowPlace::OpenOverParent(this);

    CloseButton()->hide();  // the download ends by "取消" or by itself
    minimise_ = new CGdipButton(this);
    minimise_->SetImage(kMinimiseImage);
    minimise_->SetToolTipText(QStringLiteral("最下化"));
    minimise_->setGeometry(kWidth - 30, 3, 24, 24);
    connect(minimise_, &QAbstractButton::clicked, this, &QWidget::showMinimized);

    // One line: "正在下载Quelmi网络电话<version> (" <received> "MB/<total>MB)".
    versionText_ = MakeLabel(this, 15, 180, Qt::AlignRight);
    // The three x ranges abut (15–195, 195–230, 230–320), so the right-aligned first two labels
    // and the left-aligned third read as one line.
    received_ = MakeLabel(this, 195, 35, Qt::AlignRight);
    total_ = MakeLabel(this, 230, 90, Qt::AlignLeft);
    received_->setText(QStringLiteral("0.00"));
    total_->setText(QStringLiteral("MB/0.00MB)"));

    progress_ = new QProgressBar(this);
    progress_->setGeometry(15, 85, kWidth - 30, 15);
    progress_->setTextVisible(false);
    // Until OnTotal runs, the bar has a range of one step and stays empty.
    progress_->setRange(0, 1);
    progress_->setValue(0);

    cancel_ = new CColorButton(QStringLiteral("取消"), this);
    cancel_->SetBkColors(Skin::Purple(), Skin::Purple().lighter(115), Skin::Purple().darker(115));
    cancel_->SetTextColor(Qt::white);
    cancel_->SetCentered(true);
    cancel_->SetRightText(QString());
    cancel_->SetCaptionFont(13);
    cancel_->setGeometry(kWidth - 110, kHeight - 50, 90, 30);
    connect(cancel_, &QAbstractButton::clicked, this, &CDlgDownload::OnCancel);

    download_ = new InstallerDownload(this);
    connect(download_, &InstallerDownload::downloadTotal, this, &CDlgDownload::OnTotal, Qt::QueuedConnection);
    connect(download_, &InstallerDownload::downloadProgress, this, &CDlgDownload::OnProgress,
            Qt::QueuedConnection);
    connect(download_, &InstallerDownload::downloadDone, this, &CDlgDownload::downloadDone,
            Qt::QueuedConnection);
    connect(download_, &InstallerDownload::downloadFailed, this, &CDlgDownload::downloadFailed,
            Qt::QueuedConnection);
    connect(download_, &InstallerDownload::downloadCancelled, this, &CDlgDownload::downloadCancelled,
            Qt::QueuedConnection);
}

CDlgDownload::~CDlgDownload() {
    // The download object's own destructor cancels and joins; do it before the labels go.
    delete download_;
    // Cleared so that CancelRequested and OnCancel do nothing for the rest of destruction.
    download_ = nullptr;
}

void CDlgDownload::Start(const std::string& downUrl, const std::string& version) {
    try {
        downUrl_ = downUrl;
        version_ = version;
        versionText_->setText(QStringLiteral("正在下载Quelmi网络电话") + QString::fromStdString(version) +
                              QStringLiteral(" ("));
        // A refused start is only logged; the window stays open showing 0.00.
        if (!download_->Start(downUrl)) QUELMI_LOG(kModule, "Start: a download is already running");
    } catch (...) {
        QUELMI_LOG(kModule, "Start exception");
    }
}

bool CDlgDownload::CancelRequested() const {
    return download_ != nullptr && download_->Cancelled();
}

void CDlgDownload::OnCancel() {
    if (download_ != nullptr) download_->Cancel();
}

void CDlgDownload::reject() {
    // Escape and any other reject only cancel the download; the window stays until the owner
    // destroys it.
    OnCancel();
}

void CDlgDownload::OnTotal(qint64 bytes) {
    try {
        if (bytes <= 0) {
            // With a range of 0–0 the bar's maximum is 0, so OnProgress leaves the bar alone.
            progress_->setRange(0, 0);  // nothing to measure against: the busy look
        } else {
            // Keeps the maximum within int. For example, 5,000,000,000 bytes give 5,000,000,000 /
            // 2,147,483,647 = 2, plus 1 = 3, so the bar runs from 0 to 1,666,666,666.
            scale_ = bytes > INT_MAX ? (bytes / INT_MAX) + 1 : 1;
            progress_->setRange(0, int(bytes / scale_));
        }
        // Without a size the line shows what arrived so far: "(<received>MB)".
        total_->setText(bytes <= 0 ? QStringLiteral("MB)")
                                   : QString::asprintf("MB/%0.2fMB)", double(bytes) / kMegabyte));
    } catch (...) {
        QUELMI_LOG(kModule, "OnDownloadTotal exception");
    }
}

void CDlgDownload::OnProgress(qint64 bytes) {
    try {
        // The clamp keeps the int cast in range however many bytes arrive.
        if (progress_->maximum() > 0) progress_->setValue(int(std::min(bytes / scale_, qint64(INT_MAX))));
        received_->setText(QString::asprintf("%0.2f", double(bytes) / kMegabyte));
    } catch (...) {
        QUELMI_LOG(kModule, "OnDownloadProgress exception");
    }
}
