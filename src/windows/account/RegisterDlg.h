#pragma once

#include "shared/SkinPopup.h"

class AppServices;
class CButtonEdit;
class CColorButton;
class CLinkButton;
class CStaticEx;
class QCheckBox;

// CRegisterDlg (dialog 130): creates a new account from a mobile number. The
// user asks for an SMS verification code, then sends the number, the code and
// a chosen password. Closes with success (Accepted) only after the service has
// created the account; it never starts a login itself.
class CRegisterDlg : public CSkinPopup {
    Q_OBJECT
public:
    explicit CRegisterDlg(AppServices& services, QWidget* parent = nullptr);

    CButtonEdit* NumberEdit() const { return number_; }
    CButtonEdit* CodeEdit() const { return code_; }
    CButtonEdit* PasswordEdit() const { return password_; }
    CButtonEdit* RepeatEdit() const { return repeat_; }
    CColorButton* CodeButton() const { return getCode_; }
    CColorButton* RegisterButton() const { return register_; }
    CStaticEx* NumberMessage() const { return numberMsg_; }
    CStaticEx* CodeMessage() const { return codeMsg_; }
    CStaticEx* PasswordMessage() const { return passwordMsg_; }
    CStaticEx* RepeatMessage() const { return repeatMsg_; }
    QCheckBox* AgreeBox() const { return agree_; }
    CLinkButton* TermsLink() const { return terms_; }
    CLinkButton* LoginLink() const { return login_; }

public slots:
    // "获取验证码" (the requests run off the GUI thread; the messages follow their answers)
    void OnGetCode();
    // "注册" (does nothing while "已阅读并同意" is unchecked)
    void OnRegister();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    AppServices& services_;
    bool CheckNumber(QString& number);
    void SetBusy(bool busy);

    CButtonEdit* number_;
    CButtonEdit* code_;
    CButtonEdit* password_;
    CButtonEdit* repeat_;
    CColorButton* getCode_;
    CColorButton* register_;
    CStaticEx* numberMsg_;
    CStaticEx* codeMsg_;
    CStaticEx* passwordMsg_;
    CStaticEx* repeatMsg_;
    QCheckBox* agree_;
    CLinkButton* terms_;
    CLinkButton* login_;
    bool busy_ = false;  // a request is out
};
