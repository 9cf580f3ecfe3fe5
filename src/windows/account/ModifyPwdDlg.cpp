/*
 * Builds the change-password settings page: three masked letter-and-digit boxes with a message
 * under each, a show-password box, a forgot link and "修改". OnModify checks the form locally,
 * comparing against the session's stored password. It then runs ResetPassword off the GUI thread
 * through ServiceTask while SetBusy holds "修改" disabled. The answer callback clears busy; on
 * status 0, Changed shows success, resets the form and has AccountRegistration move the account to
 * the new password. Positions of boxes, messages and buttons come from the width in resizeEvent.
 */
#include "account/ModifyPwdDlg.h"

#include <QCheckBox>

#include "app/AccountSession.h"
#include "app/ErrorLog.h"
#include "controls/ButtonEdit.h"
#include "controls/ColorButton.h"
#include "controls/LinkButton.h"
#include "controls/Skin.h"
#include "controls/StaticEx.h"
#include "service/ServiceTask.h"
#include "shared/AccountForm.h"
#include "shared/AccountRegistration.h"

namespace {
constexpr const char* kModule = "ModifyPwdDlg";
constexpr int kLabelX = 30;
constexpr int kBoxX = 130;
constexpr int kRightGap = 30;
// Top y of the current, new and confirm rows; each row's message sits 33 pixels below its box.
constexpr int kRows[] = {30, 100, 170};
}  // namespace

CModifyPwdDlg::CModifyPwdDlg(AccountSession& session, QWidget* parent)
    : QWidget(parent), session_(session), registration_(new AccountRegistration(this)) {
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    const QString labels[] = {QStringLiteral("当前密码："), QStringLiteral("新密码："),
                              QStringLiteral("确认新密码：")};
    for (int row = 0; row < 3; ++row) {
        auto* label = new CStaticEx(labels[row], this);
        label->SetTextFont(13);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setGeometry(kLabelX, kRows[row], 95, 25);
    }
    current_ = AccountForm::MakeEdit(this, QStringLiteral("当前密码"));
    new_ = AccountForm::MakeEdit(this, QStringLiteral("6-15位的新密码"));
    confirm_ = AccountForm::MakeEdit(this, QStringLiteral("与新密码一致"));
    for (CButtonEdit* edit : {current_, new_, confirm_}) edit->SetLettersDigitsOnly(true);
    currentMsg_ = AccountForm::MakeMessage(this);
    newMsg_ = AccountForm::MakeMessage(this);
    confirmMsg_ = AccountForm::MakeMessage(this);

    show_ = new QCheckBox(QStringLiteral("显示密码"), this);
    show_->setFont(Skin::Font(12));
    // The box reads "show", so checked means unmasked.
    connect(show_, &QCheckBox::toggled, this, [this](bool checked) { SetMasked(!checked); });

    forgot_ = new CLinkButton(QStringLiteral("忘记密码?"), this);
    // Queued, so showFindPwd is emitted from the event loop after the click has been handled, not
    // from inside it.
    connect(forgot_, &QAbstractButton::clicked, this, &CModifyPwdDlg::showFindPwd, Qt::QueuedConnection);

    modify_ = AccountForm::MakeButton(this, QStringLiteral("修改"));
    modify_->SetCaptionFont(16);
    connect(modify_, &QAbstractButton::clicked, this, &CModifyPwdDlg::OnModify);

    SetMasked(true);
    resize(480, 340);
}

void CModifyPwdDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The boxes stretch with the page; at width 480 each box is 480 − 30 − 130 = 320 wide.
    const int boxWidth = width() - kRightGap - kBoxX;
    CButtonEdit* boxes[] = {current_, new_, confirm_};
    CStaticEx* messages[] = {currentMsg_, newMsg_, confirmMsg_};
    for (int row = 0; row < 3; ++row) {
        boxes[row]->setGeometry(kBoxX, kRows[row], boxWidth, 25);
        messages[row]->setGeometry(kBoxX, kRows[row] + 33, boxWidth, 20);
    }
    show_->setGeometry(kBoxX, 228, 80, 25);
    forgot_->setGeometry(width() - 85, 228, 55, 25);
    // Centres the 160-wide button; at width 480 it starts at x 160.
    modify_->setGeometry((width() - 160) / 2, 283, 160, 35);
}

void CModifyPwdDlg::SetMasked(bool masked) {
    for (CButtonEdit* edit : {current_, new_, confirm_}) edit->SetPasswordMode(masked);
}

void CModifyPwdDlg::ResetPage() {
    show_->setChecked(false);
    SetMasked(true);
    for (CButtonEdit* edit : {current_, new_, confirm_}) edit->SetHint(edit->Hint());
    for (CStaticEx* label : {currentMsg_, newMsg_, confirmMsg_}) label->clear();
    current_->setFocus();
}

void CModifyPwdDlg::SetBusy(bool busy) {
    // OnModify checks busy_ to refuse a second change while one is out; the button state only
    // mirrors it.
    busy_ = busy;
    modify_->setEnabled(!busy);
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void CModifyPwdDlg::Changed(const std::string& password) {
    try {
        AccountForm::ShowMessage(this, QStringLiteral("提示"), QStringLiteral("密码修改成功"));
        ResetPage();
        // The account takes the new password: the service client, the remembered
        // login and the SIP account, which registers again. The change itself
        // stands either way; a registration that fails is told after the success.
        registration_->Replace(session_.services().pjsuaApp(),
                               [this, password] { return session_.ChangePassword(password); });
        // Asked after Replace has run the change, so the answer concerns this change, and its box
        // follows the success box.
        if (session_.RememberFailed())
            AccountForm::ShowMessage(this, QStringLiteral("提示"),
                                     QStringLiteral("新密码未能记住，下次登录请输入新密码"));
    } catch (...) {
        QUELMI_LOG(kModule, "OnModify exception");
    }
}

bool CModifyPwdDlg::OnModify() {
    try {
        // While a change is out, the click is refused without touching the messages.
        if (busy_) return false;
        for (CStaticEx* label : {currentMsg_, newMsg_, confirmMsg_}) label->clear();
        // The current password is checked locally against the one the session holds; a wrong one
        // never reaches the service.
        if (AccountForm::Value(current_) != QString::fromStdString(session_.password())) {
            currentMsg_->setText(QStringLiteral("当前密码错误"));
            current_->setFocus();
            return false;
        }
        const QString newPassword = AccountForm::Value(new_);
        // The bounds are inclusive: 5 or 16 characters fail, while 6 and 15 pass.
        if (newPassword.size() < 6 || newPassword.size() > 15) {
            newMsg_->setText(QStringLiteral("请输入6-15位的新密码"));
            new_->setFocus();
            return false;
        }
        if (AccountForm::Value(confirm_) != newPassword) {
            confirmMsg_->setText(QStringLiteral("两次输入的密码不一致，请重新输入"));
            confirm_->setFocus();
            return false;
        }
        // A missing client gets the same failure box as a refused change.
        ServerRequest* service = session_.services().serverRequest();
        const std::string password = newPassword.toStdString();
        const auto failed = [this] {
            AccountForm::ShowMessage(this, QStringLiteral("提示"),
                                     QStringLiteral("密码修改失败，请稍后再试"));
        };
        if (service == nullptr) {
            failed();
            return false;
        }
        // The change runs off the GUI thread; "修改" waits for it.
        const bool started = ServiceTask::Run<int>(
            this, *service, [password](ServerRequest& request) { return request.ResetPassword(password); },
            [this, password, failed](const int& status) {
                SetBusy(false);
                if (status != 0) {
                    failed();
                    return;
                }
                Changed(password);
            });
        // If the request did not start, no answer will come, so busy is never set and the failure
        // is shown at once.
        if (!started) {
            failed();
            return false;
        }
        // Busy is set only once the request is out; the answer callback clears it again.
        SetBusy(true);
        return true;
    } catch (...) {
        QUELMI_LOG(kModule, "OnModify exception");
        return false;
    }
}
