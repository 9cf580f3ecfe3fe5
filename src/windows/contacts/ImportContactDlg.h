#pragma once

#include <QString>
#include <atomic>
#include <memory>
#include <string>

#include "shared/SkinPopup.h"

class CColorButton;
class CStaticEx;
class QProgressBar;
struct ContactImportCounts;

// CImportContactDlg: "导入联系人", shown without modality from the contacts
// page's menu, so that no window (the in-call window above all) waits for an
// import. The user picks a vCard or CSV file; the file is read and filed into
// the address book as a task of the TaskRunner (one transaction: all of it or
// nothing) while the bar shows the cards done, then the dialog shows how many
// contacts were added, merged and skipped, or why the file was refused. While
// an import runs, "关闭" becomes "取消": it stops the import and nothing is
// filed; the dialog cannot be closed otherwise until the import has ended.
class CImportContactDlg : public CSkinPopup {
    Q_OBJECT
public:
    // Files into the "contact.db" at `dbPath` over a connection of its own.
    explicit CImportContactDlg(std::string dbPath, QWidget* parent = nullptr);
    ~CImportContactDlg() override;

    // Imports the file at `path` ("选择文件…" asks for it); ignored while busy.
    void ImportFile(const QString& path);
    bool Busy() const { return busy_; }
    // Stops the running import ("取消"): nothing of it is filed.
    void Cancel();

    CColorButton* ChooseButton() const { return choose_; }
    CColorButton* DoneButton() const { return done_; }
    QProgressBar* ProgressBar() const { return progress_; }
    CStaticEx* ResultLabel() const { return result_; }

    void reject() override;

signals:
    // The import ended: filed (true) or nothing written (false).
    void importFinished(bool imported);

private:
    void OnChoose();
    void OnRead(int cards);
    void OnProgress(int done);
    void OnRefused(const QString& reason);
    void OnFailed();
    void OnCancelled();
    void OnImported(int added, int merged, int skipped);
    void Finish(bool imported);
    void ShowResult(const QString& text, bool fault);

    std::string dbPath_;
    CStaticEx* intro_;
    CStaticEx* file_;
    QProgressBar* progress_;
    CStaticEx* result_;
    CColorButton* choose_;
    CColorButton* done_;
    bool busy_ = false;
    std::shared_ptr<std::atomic<bool>> cancel_;  // of the running import
};
