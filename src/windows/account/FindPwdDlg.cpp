/*
 * Builds the find-password settings page: a help text, one mobile-number box, a message line, "提交"
 * and an appeal link. Submitting goes through RunPasswordRecovery, which the login pop-up also
 * uses. It checks the number, runs the requests off the GUI thread and writes results to message_
 * or to message boxes. No completion callable is passed, so nothing closes or resets after
 * success. ResetPage is for the owner to call whenever it shows this page.
 */
#include "account/FindPwdDlg.h"

#include <QPainter>

#include "account/PasswordRecovery.h"
#include "app/ErrorLog.h"
#include "controls/ButtonEdit.h"
#include "controls/ColorButton.h"
#include "controls/LinkButton.h"
#include "controls/StaticEx.h"
#include "shared/AccountForm.h"

namespace {
constexpr const char* kModule = "FindPwdDlg";
constexpr int kLeft = 30;
constexpr int kBoxX = 100;
constexpr int kBoxWidth = 240;
}  // namespace

CFindPwdDlg::CFindPwdDlg(AppServices& services, QWidget* parent) : QWidget(parent), services_(services) {
    resize(480, 260);

    auto* help =
        new CStaticEx(QStringLiteral("提交您的手机号后，该号码将收到一条包含Quelmi号和密码的短信。"), this);
    help->SetTextFont(13);
    help->setWordWrap(true);
    help->setGeometry(kLeft, 30, 420, 40);

    auto* label = new CStaticEx(QStringLiteral("手机号："), this);
    label->SetTextFont(13);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setGeometry(kLeft, 80, kBoxX - kLeft - 5, 28);

    // No character or length limit here: whatever passes the mobile-number rule is sent.
    number_ = AccountForm::MakeEdit(this, QStringLiteral("需要找回密码的手机号"));
    number_->SetHintColor(QColor(172, 172, 172));
    number_->setGeometry(kBoxX, 80, kBoxWidth, 28);

    message_ = AccountForm::MakeMessage(this);
    message_->setGeometry(kBoxX, 111, 340, 20);

    submit_ = AccountForm::MakeButton(this, QStringLiteral("提交"));
    submit_->setGeometry(kBoxX, 138, 160, 35);
    connect(submit_, &QAbstractButton::clicked, this, &CFindPwdDlg::OnSubmit);

    auto* appealText = new CStaticEx(QStringLiteral("如果通过手机无法找回密码，请"), this);
    appealText->SetTextFont(12);
    appealText->setWordWrap(false);  // one line, the link right after it
    appealText->adjustSize();
    appealText->move(kLeft, 200);
    appeal_ = new CLinkButton(QStringLiteral("联系客服申诉"), this);
    // Puts the link 2 pixels right of the text and centres it vertically on that line; this needs
    // the adjustSize above to have sized the text first.
    appeal_->move(kLeft + appealText->width() + 2, 200 + (appealText->height() - appeal_->height()) / 2);
    connect(appeal_, &QAbstractButton::clicked, this, [] { OpenAppealPage(); });

    message_->clear();
}

void CFindPwdDlg::ResetPage() {
    number_->SetHint(number_->Hint());
    message_->clear();
    number_->setFocus();
}

bool CFindPwdDlg::OnSubmit() {
    try {
        // False also when there is no service client; in that case no message is shown and "提交"
        // stays enabled, ready for another try.
        return RunPasswordRecovery(services_, this, number_, message_, submit_, QStringLiteral("提示"),
                                   nullptr);
    } catch (...) {
        QUELMI_LOG(kModule, "OnSubmit exception");
        return false;
    }
}

void CFindPwdDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
}
