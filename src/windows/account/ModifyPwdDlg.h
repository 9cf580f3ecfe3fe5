#pragma once

#include <QWidget>
#include <string>

class AccountSession;
class AccountRegistration;
class CButtonEdit;
class CColorButton;
class CLinkButton;
class CStaticEx;
class QCheckBox;

// CModifyPwdDlg (dialog 143): the settings sub-page "修改密码". Changes the
// logged-in account's password at the service, then re-registers the SIP
// account with the new one.
class CModifyPwdDlg : public QWidget {
    Q_OBJECT
public:
    explicit CModifyPwdDlg(AccountSession& session, QWidget* parent = nullptr);

    // Unchecks "显示密码" (masking the boxes), puts the three hints back,
    // empties the three messages and focuses the current-password box. The
    // settings page calls it each time it selects this page.
    void ResetPage();

    CButtonEdit* CurrentEdit() const { return current_; }
    CButtonEdit* NewEdit() const { return new_; }
    CButtonEdit* ConfirmEdit() const { return confirm_; }
    CStaticEx* CurrentMessage() const { return currentMsg_; }
    CStaticEx* NewMessage() const { return newMsg_; }
    CStaticEx* ConfirmMessage() const { return confirmMsg_; }
    QCheckBox* ShowBox() const { return show_; }
    CLinkButton* ForgotLink() const { return forgot_; }
    CColorButton* ModifyButton() const { return modify_; }
    AccountRegistration* Registration() const { return registration_; }

signals:
    // "忘记密码?": the settings page selects the find-password sub-page
    // (window message 2306, _WM_SHOWFINDPWD).
    void showFindPwd();

public slots:
    // "修改": checks the form, then sends the change off the GUI thread; true when
    // it was sent (the outcome shows when the service answers).
    bool OnModify();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    AccountSession& session_;
    void SetBusy(bool busy);
    void Changed(const std::string& password);

private:
    void SetMasked(bool masked);

    CButtonEdit* current_;
    CButtonEdit* new_;
    CButtonEdit* confirm_;
    CStaticEx* currentMsg_;
    CStaticEx* newMsg_;
    CStaticEx* confirmMsg_;
    QCheckBox* show_;
    CLinkButton* forgot_;
    CColorButton* modify_;
    AccountRegistration* registration_;
    bool busy_ = false;  // a change is out
};
