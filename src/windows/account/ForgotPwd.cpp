/*
 * Builds the login window's password-recovery pop-up on CSkinPopup: a digits-only number box
 * capped at kMaxDigits, "提交", a message line and an appeal link. Both the button and Enter call
 * OnSubmit. OnSubmit hands the form to RunPasswordRecovery with accept() as the completion, so the
 * pop-up closes Accepted only once the SMS was reported sent. Exceptions from the submit path are
 * logged and swallowed, and the pop-up stays open.
 */
#include "account/ForgotPwd.h"

#include <QKeyEvent>

#include "account/PasswordRecovery.h"
#include "app/ErrorLog.h"
#include "controls/ButtonEdit.h"
#include "controls/ColorButton.h"
#include "controls/FocusMark.h"
#include "controls/LinkButton.h"
#include "controls/StaticEx.h"
#include "shared/AccountForm.h"

namespace {
constexpr const char* kModule = "ForgotPwd";
constexpr int kWidth = 380;
constexpr int kHeight = 215;
constexpr int kMaxDigits = 11;
}  // namespace

CForgotPwd::CForgotPwd(AppServices& services, QWidget* parent)
    : CSkinPopup(QStringLiteral("找回密码"), kWidth, kHeight, parent), services_(services) {
    FocusMark::LeaveEnterToWindow(this);  // Enter is "提交" wherever the focus is
    auto* help =
        new CStaticEx(QStringLiteral("提交您的手机号后，该号码将收到一条包含Quelmi号和密码的短信。"), this);
    help->SetTextFont(13);
    help->setWordWrap(true);
    help->setGeometry(20, 45, kWidth - 40, 40);

    // Typing replaces the hint; an emptied box shows the hint again.
    number_ = AccountForm::MakeEdit(this, QStringLiteral("需要找回密码的手机号"));
    number_->SetHintColor(QColor(172, 172, 172));
    number_->SetDigitsOnly(true);
    // Caps entry at 11 characters; the mobile-number rule in RunPasswordRecovery still decides
    // whether the number is valid.
    number_->SetLimitText(kMaxDigits);
    number_->setGeometry(20, 95, 220, 28);

    submit_ = AccountForm::MakeButton(this, QStringLiteral("提交"));
    submit_->setGeometry(250, 95, kWidth - 270, 28);
    connect(submit_, &QAbstractButton::clicked, this, &CForgotPwd::OnSubmit);

    message_ = AccountForm::MakeMessage(this);
    message_->setGeometry(20, 127, kWidth - 40, 20);

    auto* appealText = new CStaticEx(QStringLiteral("如果无法找回密码，请"), this);
    appealText->SetTextFont(12);
    appealText->adjustSize();
    appealText->move(20, 165);
    appeal_ = new CLinkButton(QStringLiteral("联系客服申诉"), this);
    appeal_->move(20 + appealText->width() + 2, 165 + (appealText->height() - appeal_->height()) / 2);
    connect(appeal_, &QAbstractButton::clicked, this, [] { OpenAppealPage(); });

    number_->setFocus();
}

void CForgotPwd::OnSubmit() {
    try {
        RunPasswordRecovery(services_, this, number_, message_, submit_, QStringLiteral("错误"),
                            [this] { accept(); });
    } catch (...) {
        QUELMI_LOG(kModule, "OnSubmit exception");
    }
}

void CForgotPwd::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter submits even when the focus is on the link or the button. A submission already out
        // is refused inside RunPasswordRecovery through its disabled-button check.
        OnSubmit();
        event->accept();
        return;
    }
    CSkinPopup::keyPressEvent(event);
}
