#include "MainContactDlg.h"

#include "AddContactDlg.h"
#include "ContactDlg.h"
#include "ContactExport.h"
#include "DlgContactInfo.h"
#include "ImportContactDlg.h"
#include "QuelmiApp.h"

CMainContactDlg::CMainContactDlg(QWidget* parent) : SplitPage(parent) {
    // The container first: the list selects its first row while it is built.
    info_ = new CDlgContactInfo(this);
    contacts_ = new CContactDlg(this);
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
    CAddContactDlg dialog(this);
    dialog.exec();
}

namespace {
std::string ContactDbPath() {
    CQuelmiApp* app = CQuelmiApp::Instance();
    return app != nullptr ? app->contactDb.GetPath() : std::string();
}
}  // namespace

void CMainContactDlg::OnImportContacts() {
    CImportContactDlg dialog(ContactDbPath(), this);
    dialog.exec();
}

void CMainContactDlg::OnExportContacts() {
    ContactExport::Run(this, ContactDbPath());
}
