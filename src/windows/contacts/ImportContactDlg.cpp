/*
 * Runs a contact import as a background task and mirrors its stages in the dialog. ImportFile sets
 * busy_, creates a fresh shared cancel flag and starts the worker. The worker reads the file,
 * files its cards through ContactStore::Import and posts each stage back as a call to OnRead,
 * OnProgress, OnRefused, OnFailed, OnCancelled or OnImported. Each of the four ending handlers
 * goes through Finish, which clears busy_ and the flag, enables the buttons again and emits
 * importFinished. While busy_ is set, reject refuses to close the dialog and the second button
 * cancels the import instead.
 */
#include "contacts/ImportContactDlg.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMetaObject>
#include <QProgressBar>

#include "app/ErrorLog.h"
#include "contactfile/ContactFile.h"
#include "controls/ColorButton.h"
#include "controls/StaticEx.h"
#include "shared/AccountForm.h"
#include "shared/ContactEvents.h"
#include "stores/ContactStore.h"
#include "tasks/TaskRunner.h"

namespace {

const char kModule[] = "ImportContactDlg";
constexpr int kWidth = 420;
constexpr int kHeight = 270;
constexpr int kLeft = 25;
const QColor kFault(0xE0, 0x20, 0x20);
const QColor kGrey(0x5C, 0x5C, 0x5C);

// Labels span the dialog's width less kLeft on each side: 420 - 50 = 370 px.
CStaticEx* MakeLabel(QWidget* parent, int top, int height) {
    auto* label = new CStaticEx(QString(), parent);
    label->SetTextFont(13);
    label->setWordWrap(true);
    label->setGeometry(kLeft, top, kWidth - 2 * kLeft, height);
    return label;
}

}  // namespace

CImportContactDlg::CImportContactDlg(std::string dbPath, QWidget* parent)
    : CSkinPopup(QStringLiteral("导入联系人"), kWidth, kHeight, parent), dbPath_(std::move(dbPath)) {
    intro_ = MakeLabel(this, 45, 40);
    intro_->setText(
        QStringLiteral("从手机导出的 vCard 名片文件（.vcf）或带表头的 CSV 表格导入。"
                       "号码已在通讯录中的联系人会合并，不会重复添加。"));
    file_ = MakeLabel(this, 92, 20);
    file_->SetTextColor(kGrey);
    file_->setWordWrap(false);

    progress_ = new QProgressBar(this);
    progress_->setGeometry(kLeft, 118, kWidth - 2 * kLeft, 14);
    progress_->setTextVisible(false);
    // A range of 0..1 at value 0 shows an empty bar; ImportFile later sets 0..0, which Qt draws as
    // a busy indicator.
    progress_->setRange(0, 1);
    progress_->setValue(0);

    result_ = MakeLabel(this, 140, 60);

    choose_ = AccountForm::MakeButton(this, QStringLiteral("选择文件…"), 14);
    done_ = AccountForm::MakeWhiteButton(this, QStringLiteral("关闭"), 14);
    choose_->setGeometry(kWidth / 2 - 120, kHeight - 55, 110, 34);
    done_->setGeometry(kWidth / 2 + 10, kHeight - 55, 110, 34);
    connect(choose_, &QAbstractButton::clicked, this, &CImportContactDlg::OnChoose);
    // One button both closes and cancels: it closes when idle and cancels while an import runs,
    // and ImportFile and Finish switch its text to match.
    connect(done_, &QAbstractButton::clicked, this, [this] { busy_ ? Cancel() : reject(); });
}

// The work owns its file and its connection: it finishes by itself (leaving the
// program waits for it), and what it still reports to this window is dropped.
CImportContactDlg::~CImportContactDlg() = default;

void CImportContactDlg::reject() {
    if (busy_) return;  // half an import cannot be left behind
    CSkinPopup::reject();
}

void CImportContactDlg::Cancel() {
    // Nothing happens when idle, without a flag, or when the flag was already set, because
    // exchange returns the previous value; a second click therefore changes nothing. The button
    // stays disabled until the worker's report reaches Finish.
    if (!busy_ || !cancel_ || cancel_->exchange(true)) return;
    done_->setEnabled(false);
    result_->SetTextColor(kGrey);
    result_->setText(QStringLiteral("正在取消导入…"));
}

void CImportContactDlg::OnChoose() {
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("选择通讯录文件"), QString(),
        QStringLiteral(
            "通讯录文件 (*.vcf *.vcard *.csv);;vCard 名片 (*.vcf *.vcard);;CSV 表格 (*.csv);;所有文件 (*)"));
    if (!path.isEmpty()) ImportFile(path);
}

void CImportContactDlg::ImportFile(const QString& path) {
    if (busy_) return;
    busy_ = true;
    // Each import gets its own flag, and the worker holds its own shared copy of it, so Finish
    // resetting cancel_ never frees the flag the worker still reads.
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    choose_->setEnabled(false);
    done_->setText(QStringLiteral("取消"));
    file_->setText(QFileInfo(path).fileName());
    result_->SetTextColor(kGrey);
    result_->setText(QStringLiteral("正在读取文件…"));
    progress_->setRange(0, 0);  // busy until the cards are counted

    // encodeName turns the path into the local file system encoding for the std::string the reader
    // takes.
    const std::string file = QFile::encodeName(path).toStdString();
    TaskRunner::Options options;
    options.atExit = TaskRunner::AtExit::Finish;  // its transaction is not left half-way
    options.module = kModule;
    const bool started =
        TaskRunner::Start(
            this,
            [this, file, dbPath = dbPath_, cancel = cancel_](const TaskRunner::Progress& progress) {
                try {
                    ContactFileContent content = ContactFile::Read(file);
                    // A cancel is checked after reading and before anything is filed.
                    if (*cancel) {
                        progress.Post([this] { OnCancelled(); });
                        return;
                    }
                    if (!content.ok) {
                        const QString reason = QString::fromStdString(content.error);
                        progress.Post([this, reason] { OnRefused(reason); });
                        return;
                    }
                    const int total = int(content.cards.size());
                    // The total is posted before filing starts, so the bar gets its range before
                    // the first progress report.
                    progress.Post([this, total] { OnRead(total); });
                    ContactImportCounts counts;
                    const bool filed = ContactStore(dbPath, kModule)
                                           .Import(
                                               content.cards, counts,
                                               [this, &progress](size_t done) {
                                                   // Each report of the cards done posts one
                                                   // OnProgress.
                                                   const int cards = int(done);
                                                   progress.Post([this, cards] { OnProgress(cards); });
                                               },
                                               [&cancel] { return cancel->load(); });
                    if (!filed) {
                        if (*cancel) {
                            progress.Post([this] { OnCancelled(); });
                        } else {
                            progress.Post([this] { OnFailed(); });
                        }
                        return;
                    }
                    progress.Post(
                        [this, counts] { OnImported(counts.added, counts.merged, counts.skipped); });
                } catch (...) {
                    QUELMI_LOG(kModule, "ImportFile exception");
                    progress.Post([this] { OnFailed(); });
                }
            },
            nullptr, options)
            .Started();
    // Through Finish, OnFailed clears busy_ again, so a task that never started does not leave the
    // dialog stuck in its busy state.
    if (!started) OnFailed();  // no worker: logged by the runner
}

void CImportContactDlg::OnRead(int cards) {
    // The maximum is at least 1, so a file with no cards does not give a 0..0 range, which would
    // keep the bar busy.
    progress_->setRange(0, std::max(cards, 1));
    progress_->setValue(0);
    result_->setText(QStringLiteral("正在导入 %1 个联系人…").arg(cards));
}

void CImportContactDlg::OnProgress(int done) {
    // A report above the counted total is clamped to the maximum.
    progress_->setValue(std::min(done, progress_->maximum()));
}

void CImportContactDlg::OnRefused(const QString& reason) {
    ShowResult(QStringLiteral("文件格式不正确，未导入任何联系人。\n") + reason, true);
    Finish(false);
}

void CImportContactDlg::OnFailed() {
    ShowResult(QStringLiteral("导入失败，未导入任何联系人，请稍后再试。"), true);
    Finish(false);
}

void CImportContactDlg::OnCancelled() {
    ShowResult(QStringLiteral("已取消导入，未导入任何联系人。"), false);
    progress_->setRange(0, 1);
    progress_->setValue(0);
    Finish(false);
}

void CImportContactDlg::OnImported(int added, int merged, int skipped) {
    progress_->setValue(progress_->maximum());
    ShowResult(QStringLiteral("导入完成：新增 %1 个联系人，合并 %2 个，跳过 %3 个。")
                   .arg(added)
                   .arg(merged)
                   .arg(skipped),
               false);
    Finish(true);
    // The notifications go out only when something was written; an import with 0 added, 0 merged
    // and 3 skipped sends none.
    if (added + merged > 0) {
        ContactEvents::ContactAdded();
        ContactEvents::HistoryChanged();
    }
}

void CImportContactDlg::ShowResult(const QString& text, bool fault) {
    if (fault) {
        // A fault empties the bar, while a finished import leaves it full.
        progress_->setRange(0, 1);
        progress_->setValue(0);
    }
    result_->SetTextColor(fault ? kFault : Qt::black);
    result_->setText(text);
}

void CImportContactDlg::Finish(bool imported) {
    busy_ = false;
    // Only the dialog's reference is dropped; the worker keeps its own.
    cancel_.reset();
    choose_->setEnabled(true);
    done_->setText(QStringLiteral("关闭"));
    done_->setEnabled(true);
    emit importFinished(imported);
}
