/*
 * Holds the submit path shared by both password-recovery windows, and the appeal link.
 * RunPasswordRecovery checks the number on the GUI thread. One background task then calls
 * CheckRegistStatus and, only on status 1, FindPassword, returning both codes in one Answer. The
 * GUI-thread callback re-enables submit and picks the message. The submit button's enabled state
 * is the only guard against a second submission.
 */
#include "account/PasswordRecovery.h"

#include "app/AppServices.h"
#include "controls/ButtonEdit.h"
#include "controls/StaticEx.h"
#include "service/ServiceFailure.h"
#include "service/ServiceTask.h"
#include "shared/AccountForm.h"
#include "telephony/NumberRules.h"

namespace {

constexpr char kModule[] = "PasswordRecovery";

// While the requests are out, "提交" waits for them and the pointer says so.
void SetBusy(QWidget* owner, QWidget* submit, bool busy) {
    submit->setEnabled(!busy);
    if (busy)
        owner->setCursor(Qt::BusyCursor);
    else
        owner->unsetCursor();
}

}  // namespace

bool RunPasswordRecovery(AppServices& services, QWidget* owner, CButtonEdit* box, CStaticEx* label,
                         QWidget* submit, const QString& failureTitle, std::function<void()> sent) {
    if (!submit->isEnabled()) return false;  // the earlier submission is still out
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
    ServerRequest* service = services.serverRequest();
    // With no client the function returns false with no message, and submit stays enabled.
    if (service == nullptr) return false;
    struct Answer {
        int status = -1;  // of the status check
        // Stays -1 when FindPassword was never called.
        int smsStatus = -1;
        std::string reason;
    };
    const std::string mobile = number.toStdString();
    const bool started = ServiceTask::Run<Answer>(
        owner, *service,
        [mobile](ServerRequest& request) {
            Answer answer;
            answer.status = request.CheckRegistStatus(mobile, answer.reason);
            if (answer.status == 1) {
                // Cleared so a refused SMS request reports its own reason, not one left over from
                // the status check.
                answer.reason.clear();
                answer.smsStatus = request.FindPassword(mobile, answer.reason);
            }
            return answer;
        },
        [owner, box, label, submit, failureTitle, sent](const Answer& answer) {
            SetBusy(owner, submit, false);
            // Status 0 means the number is not registered and 1 means it is; any other value is a
            // failure that ServiceFailure turns into user text.
            if (answer.status == 0) {
                label->setText(QStringLiteral("该手机号没有注册"));
                box->setFocus();
                return;
            }
            if (answer.status != 1) {
                label->setText(QString::fromStdString(
                    ServiceFailure::UserText(answer.status, answer.reason, kModule, "CheckRegistStatus")));
                return;
            }
            if (answer.smsStatus != 0) {
                AccountForm::ShowMessage(owner, failureTitle,
                                         QString::fromStdString(ServiceFailure::UserText(
                                             answer.smsStatus, answer.reason, kModule, "FindPassword")));
                return;
            }
            AccountForm::ShowMessage(
                owner, QStringLiteral("提示"),
                QStringLiteral("Quelmi号和密码已经以短信方式发送到您的手机，请注意查收"));
            // Runs only on full success; CForgotPwd passes accept(), while the settings page
            // passes nothing.
            if (sent) sent();
        });
    // Busy is set only once the requests started, so a failed start leaves submit enabled.
    if (started) SetBusy(owner, submit, true);
    return started;
}

void OpenAppealPage() {
    AccountForm::OpenSitePage(QStringLiteral("about/help_online.html"));
}
