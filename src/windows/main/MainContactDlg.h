#pragma once

#include <QPointer>

#include "shared/SplitPage.h"

class AccountSession;
class CContactDlg;
class CDlgContactInfo;
class CImportContactDlg;

// CMainContactDlg (dialog 151): the contacts page, with the contact list in its
// left half and the contact-info container in its right half. The list decides
// what the container shows; the container's dialogs report back to the list
// through ContactEvents.
class CMainContactDlg : public SplitPage {
    Q_OBJECT
public:
    explicit CMainContactDlg(AccountSession& session, QWidget* parent = nullptr);

    CContactDlg* Contacts() const { return contacts_; }
    CDlgContactInfo* Info() const { return info_; }

private:
    AccountSession& session_;
    void OnAddContact();
    void OnImportContacts();
    void OnExportContacts();

    CContactDlg* contacts_ = nullptr;
    CDlgContactInfo* info_ = nullptr;
    QPointer<CImportContactDlg> import_;  // while it is open
};
