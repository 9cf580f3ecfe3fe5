#pragma once

#include "shared/SkinPopup.h"

class AppServices;
class CButtonEdit;
class CColorButton;
class CLinkButton;
class CStaticEx;

// CForgotPwd (dialog 133): the login window's password-recovery pop-up. The
// service sends the account number and password of the entered mobile number
// to it by SMS; the pop-up then closes with success (Accepted).
class CForgotPwd : public CSkinPopup {
    Q_OBJECT
public:
    explicit CForgotPwd(AppServices& services, QWidget* parent = nullptr);

    CButtonEdit* NumberEdit() const { return number_; }
    CStaticEx* MessageLabel() const { return message_; }
    CColorButton* SubmitButton() const { return submit_; }
    CLinkButton* AppealLink() const { return appeal_; }

public slots:
    // "提交"
    void OnSubmit();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    AppServices& services_;
    CButtonEdit* number_;
    CStaticEx* message_;
    CColorButton* submit_;
    CLinkButton* appeal_;
};
