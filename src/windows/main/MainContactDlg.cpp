#include "MainContactDlg.h"

#include "AddContactDlg.h"
#include "ContactDlg.h"
#include "DlgContactInfo.h"

CMainContactDlg::CMainContactDlg(QWidget* parent) : SplitPage(parent) {
    // The container first: the list selects its first row while it is built.
    info_ = new CDlgContactInfo(this);
    contacts_ = new CContactDlg(this);
    connect(contacts_, &CContactDlg::showCustomerServiceRequested, info_,
            &CDlgContactInfo::ShowCustomerService);
    connect(contacts_, &CContactDlg::showContactRequested, info_, &CDlgContactInfo::ShowContact);
    connect(contacts_, &CContactDlg::addContactRequested, this, &CMainContactDlg::OnAddContact);
    SetLeft(contacts_);
    SetRight(info_);
}

void CMainContactDlg::OnAddContact() {
    CAddContactDlg dialog(this);
    dialog.exec();
}
