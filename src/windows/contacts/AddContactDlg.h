#pragma once

#include <array>

#include "shared/SkinPopup.h"

class AccountSession;
class CButtonEdit;
class CColorButton;
class CStaticEx;

// CAddContactDlg (dialog 149): "添加联系人", run modally from the contacts
// page. A name and up to five numbers; on "确定" the input is checked, a new
// contact is inserted (or, after the question, the contact of the same name
// gets the new numbers), its call history is attached and the pages are told to
// reload.
class CAddContactDlg : public CSkinPopup {
    Q_OBJECT
public:
    explicit CAddContactDlg(AccountSession& session, QWidget* parent = nullptr);

    CButtonEdit* NameEdit() const { return name_; }
    // Number field 0..4 (1174, 1176..1179) and its red error label (1180..1184).
    CButtonEdit* NumberEdit(int index) const { return numbers_[index]; }
    CStaticEx* NumberError(int index) const { return numberErrors_[index]; }
    CStaticEx* NameError() const { return nameError_; }
    CColorButton* OkButton() const { return ok_; }
    CColorButton* CancelButton() const { return cancel_; }

    void OnBnClickedOk();

private:
    AccountSession& session_;
    void Save();

    CButtonEdit* name_;
    CStaticEx* nameError_;
    std::array<CButtonEdit*, 5> numbers_{};
    std::array<CStaticEx*, 5> numberErrors_{};
    CColorButton* ok_;
    CColorButton* cancel_;
};
