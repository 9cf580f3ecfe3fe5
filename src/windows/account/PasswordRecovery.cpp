#include "PasswordRecovery.h"

#include "AccountForm.h"
#include "ButtonEdit.h"
#include "NumberRules.h"
#include "QuelmiApp.h"
#include "StaticEx.h"

bool RunPasswordRecovery(QWidget* owner, CButtonEdit* box, CStaticEx* label, const QString& failureTitle) {
    const QString number = AccountForm::Value(box);
    if (number.isEmpty()) {
        label->setText(QStringLiteral("请填写手机号"));
        box->setFocus();
        return false;
    }
    if (!IsMobileNumber(number.toStdString())) {
        label->setText(QStringLiteral("手机号格式不正确"));
        box->setFocus();
        return false;
    }
    ServerRequest* service = theApp->serverRequest();
    if (service == nullptr) return false;
    std::string reason;
    const int status = service->CheckRegistStatus(number.toStdString(), reason);
    if (status == 0) {
        label->setText(QStringLiteral("该手机号没有注册"));
        box->setFocus();
        return false;
    }
    if (status != 1) {
        label->setText(QString::fromStdString(reason));
        return false;
    }
    reason.clear();
    if (service->FindPassword(number.toStdString(), reason) != 0) {
        AccountForm::ShowMessage(owner, failureTitle, QString::fromStdString(reason));
        return false;
    }
    AccountForm::ShowMessage(owner, QStringLiteral("提示"),
                             QStringLiteral("Quelmi号和密码已经以短信方式发送到您的手机，请注意查收"));
    return true;
}

void OpenAppealPage() {
    AccountForm::OpenSitePage(QStringLiteral("about/help_online.html"));
}
