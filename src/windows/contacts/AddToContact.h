#pragma once

#include <string>

#include "shared/SkinPopup.h"

class CButtonEdit;
class CColorButton;
class CListCtrlEx;
class CStaticEx;
class AccountSession;
class QRadioButton;

// CAddToContact (dialog 136): "添加<number>到联系人", run modally with a number
// from the history page or the dial pad. The number is filed under a new
// contact
// ("新建联系人" with a name) or under one of the existing contacts
// ("现有联系人", the list of every contact but the customer-service contact).
class CAddToContact : public CSkinPopup {
    Q_OBJECT
public:
    CAddToContact(AccountSession& session, const QString& number, QWidget* parent = nullptr);

    // Refills the list of existing contacts from the database.
    void FillDataToList();
    void OnBnClickedOk();

    QRadioButton* NewContactRadio() const { return newRadio_; }
    QRadioButton* ExistingContactRadio() const { return existingRadio_; }
    CButtonEdit* NameEdit() const { return name_; }
    CStaticEx* NameError() const { return nameError_; }
    CListCtrlEx* ContactList() const { return list_; }
    CColorButton* OkButton() const { return ok_; }
    CColorButton* CancelButton() const { return cancel_; }

private:
    AccountSession& session_;
    void Save();
    void UpdateChoice();

    std::string number_;
    QRadioButton* newRadio_;
    QRadioButton* existingRadio_;
    CButtonEdit* name_;
    CStaticEx* nameError_;
    CListCtrlEx* list_;
    CColorButton* ok_;
    CColorButton* cancel_;
};
