#include "main/MainContactDlg.h"

#include "app/AccountSession.h"
#include "contacts/AddContactDlg.h"
#include "contacts/ContactDlg.h"
#include "contacts/ContactExport.h"
#include "contacts/DlgContactInfo.h"
#include "contacts/ImportContactDlg.h"

CMainContactDlg::CMainContactDlg(AccountSession& session, QWidget* parent)
    : SplitPage(parent), session_(session) {
    // The container first: the list selects its first row while it is built.
    info_ = new CDlgContactInfo(session_, this);
    contacts_ = new CContactDlg(session_, this);
    connect(contacts_, &CContactDlg::showCustomerServiceRequested, info_,
            &CDlgContactInfo::ShowCustomerService);
    connect(contacts_, &CContactDlg::showContactRequested, info_, &CDlgContactInfo::ShowContact);
    connect(contacts_, &CContactDlg::addContactRequested, this, &CMainContactDlg::OnAddContact);
    connect(contacts_, &CContactDlg::importContactsRequested, this, &CMainContactDlg::OnImportContacts);
    connect(contacts_, &CContactDlg::exportContactsRequested, this, &CMainContactDlg::OnExportContacts);
    SetLeft(contacts_);
    SetRight(info_);
}

void CMainContactDlg::OnAddContact() {
    CAddContactDlg dialog(session_, this);
    dialog.exec();
}

// Without modality: the in-call window and the rest of the program stay usable
// during an import. One dialog at a time; asking again brings it forward.
void CMainContactDlg::OnImportContacts() {
    if (!import_) {
        import_ = new CImportContactDlg(session_.contactDb().GetPath(), this);
        import_->setAttribute(Qt::WA_DeleteOnClose);
        import_->setWindowModality(Qt::NonModal);
    }
    import_->show();
    import_->raise();
    import_->activateWindow();
}

void CMainContactDlg::OnExportContacts() {
    ContactExport::Run(this, session_.contactDb().GetPath());
}
