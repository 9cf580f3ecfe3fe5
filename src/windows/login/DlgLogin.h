#pragma once

#include <QDialog>
#include <QPoint>
#include <string>

#include "controls/WindowDrag.h"
#include "service/ServiceTypes.h"

class AccountSession;
class CButtonEdit;
class CColorButton;
class CGdipButton;
class CLinkButton;
class CPictureEx;
class CStaticEx;
class LoginFetch;
class QCheckBox;
class QComboBox;

// CDlgLogin (dialog 154): the first window. It offers the remembered accounts,
// checks the typed account and password, sends the login request and, when the
// service accepts, opens the account in the session it was given (the
// remembered-login row, the account's folder, contact database and settings
// file) and registers its SIP account. It closes with success (Accepted) only after a
// completed login; every other end counts as cancelled.
class CDlgLogin : public QDialog {
    Q_OBJECT

public:
    explicit CDlgLogin(AccountSession& session, QWidget* parent = nullptr);
    ~CDlgLogin() override;

    // True while the logging-in state is shown.
    bool IsLoggingIn() const { return loggingIn_; }

    QComboBox* AccountBox() const { return account_; }
    CButtonEdit* PasswordEdit() const { return password_; }
    CStaticEx* AccountMessage() const { return accountMsg_; }
    CStaticEx* PasswordMessage() const { return passwordMsg_; }
    QCheckBox* RememberBox() const { return remember_; }
    QCheckBox* AutoLoginBox() const { return autoLogin_; }
    CColorButton* LoginButton() const { return login_; }
    CColorButton* CancelButton() const { return cancel_; }
    CPictureEx* Animation() const { return animation_; }
    CStaticEx* TitleLabel() const { return title_; }
    CLinkButton* RegisterLink() const { return register_; }
    CLinkButton* ForgotLink() const { return forgot_; }
    CLinkButton* HomeLink() const { return home_; }
    CGdipButton* MinimizeButton() const { return minimize_; }
    CGdipButton* CloseButton() const { return close_; }
    LoginFetch* Fetch() const { return fetch_; }

public slots:
    // "登录"
    void OnLogin();
    // "取消"
    void OnCancelLogin();

signals:
    // A reply was handled (after its message box, if any, has closed).
    void replyHandled();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillData();
    void OnCbnSelchangeComboUser(int index);
    void OnAccountTextChanged(const QString& text);
    void ShowInputState();
    void ShowLoggingInState();
    bool StartFetch();
    void OnRequestClosed();
    void OnRequestComplete(const QByteArray& reply, int error);
    void OnRequestPending();
    void HandleReply(const QByteArray& reply);
    // Takes the accepted login over and fetches the balance off the GUI thread;
    // FinishLogin then registers the account and closes the window. False when
    // the login cannot go on.
    bool CompleteLogin(const std::string& accountId, const std::string& mobile, bool displayEnabled);
    bool FinishLogin(const BalanceInfo* balance);
    void FailLogin();
    void ShowMessage(const QString& text);
    void Layout();

    AccountSession& session_;
    QComboBox* account_;
    CButtonEdit* password_;
    CStaticEx* accountMsg_;
    CStaticEx* passwordMsg_;
    QCheckBox* remember_;
    QCheckBox* autoLogin_;
    CColorButton* login_;
    CColorButton* cancel_;
    CPictureEx* animation_;
    CStaticEx* title_;
    CStaticEx* noAccount_;
    CLinkButton* register_;
    CLinkButton* forgot_;
    CLinkButton* home_;
    CGdipButton* minimize_;
    CGdipButton* close_;
    LoginFetch* fetch_;

    std::string loginName_;      // the account text at the last "登录"
    std::string typedPassword_;  // the password text at the last "登录"
    QString lastValidAccount_;   // the last account text made only of digits
    bool cancelled_ = false;
    int attempt_ = 0;  // counts logins and cancels: a late balance of an earlier one is dropped
    bool loggingIn_ = false;
    bool fixingAccount_ = false;  // the account text is being put back
    bool marked_ = false;         // this window holds the single-instance mark
    WindowDrag drag_;
};
