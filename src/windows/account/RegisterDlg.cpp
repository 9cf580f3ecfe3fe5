/*
 * Builds the login window's registration pop-up. It has rows laid out by RowY for number,
 * verification code, password and repeat, plus a code button, an agreement box that gates "注册",
 * and a login link that rejects the dialog. Two requests run off the GUI thread through
 * ServiceTask. OnGetCode checks that the number is unregistered, then asks for the SMS code;
 * OnRegister sends number, password and code together. busy_ and SetBusy keep the two from running
 * at once, and each answer callback clears busy first. A successful registration shows a box, then
 * closes the dialog Accepted.
 */
#include "account/RegisterDlg.h"

#include <QCheckBox>
#include <QKeyEvent>

#include "app/AppServices.h"
#include "app/ErrorLog.h"
#include "controls/ButtonEdit.h"
#include "controls/ColorButton.h"
#include "controls/FocusMark.h"
#include "controls/LinkButton.h"
#include "controls/Skin.h"
#include "controls/StaticEx.h"
#include "service/ServiceFailure.h"
#include "service/ServiceTask.h"
#include "shared/AccountForm.h"
#include "telephony/NumberRules.h"

namespace {
constexpr const char* kModule = "RegisterDlg";
constexpr int kWidth = 400;
constexpr int kHeight = 410;
constexpr int kLabelX = 20;
constexpr int kBoxX = 105;
constexpr int kBoxWidth = 170;
constexpr int kRowHeight = 28;
constexpr int kFirstRow = 55;
constexpr int kRowStep = 58;

// Rows are 58 pixels apart from y 55, so row 0 is at 55 and row 3 at 229; the agreement line uses
// RowY(4) − 4 = 283.
int RowY(int row) {
    return kFirstRow + row * kRowStep;
}
}  // namespace

CRegisterDlg::CRegisterDlg(AppServices& services, QWidget* parent)
    : CSkinPopup(QStringLiteral("注册"), kWidth, kHeight, parent), services_(services) {
    FocusMark::LeaveEnterToWindow(this);  // Enter is "注册" wherever the focus is
    const QString labels[] = {QStringLiteral("手机号："), QStringLiteral("验证码："),
                              QStringLiteral("设定密码："), QStringLiteral("重复密码：")};
    for (int row = 0; row < 4; ++row) {
        auto* label = new CStaticEx(labels[row], this);
        label->SetTextFont(13);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setGeometry(kLabelX, RowY(row), kBoxX - kLabelX - 5, kRowHeight);
    }

    number_ = AccountForm::MakeEdit(this, QStringLiteral("用于注册的手机号"));
    number_->SetDigitsOnly(true);
    code_ = AccountForm::MakeEdit(this, QStringLiteral("您收到的验证码"));
    code_->SetDigitsOnly(true);
    password_ = AccountForm::MakeEdit(this, QStringLiteral("6-15位字符"));
    password_->SetPasswordMode(true);
    password_->SetLettersDigitsOnly(true);
    repeat_ = AccountForm::MakeEdit(this, QStringLiteral("和上面的密码一致"));
    repeat_->SetPasswordMode(true);
    repeat_->SetLettersDigitsOnly(true);

    numberMsg_ = AccountForm::MakeMessage(this);
    codeMsg_ = AccountForm::MakeMessage(this);
    passwordMsg_ = AccountForm::MakeMessage(this);
    repeatMsg_ = AccountForm::MakeMessage(this);

    CButtonEdit* boxes[] = {number_, code_, password_, repeat_};
    CStaticEx* messages[] = {numberMsg_, codeMsg_, passwordMsg_, repeatMsg_};
    for (int row = 0; row < 4; ++row) {
        boxes[row]->setGeometry(kBoxX, RowY(row), kBoxWidth, kRowHeight);
        // Each message sits 2 pixels under its box and runs to 10 pixels from the right edge, 400
        // − 105 − 10 = 285 wide.
        messages[row]->setGeometry(kBoxX, RowY(row) + kRowHeight + 2, kWidth - kBoxX - 10, 20);
    }

    getCode_ = AccountForm::MakeButton(this, QStringLiteral("获取验证码"));
    getCode_->SetCaptionFont(13);
    // The code button fills the rest of row 0: it starts at x 105 + 170 + 10 = 285 and is 400 −
    // 285 − 20 = 95 wide.
    getCode_->setGeometry(kBoxX + kBoxWidth + 10, RowY(0), kWidth - (kBoxX + kBoxWidth + 10) - 20,
                          kRowHeight);
    connect(getCode_, &QAbstractButton::clicked, this, &CRegisterDlg::OnGetCode);

    const int agreeY = RowY(4) - 4;
    agree_ = new QCheckBox(QStringLiteral("已阅读并同意"), this);
    agree_->setFont(Skin::Font(12));
    agree_->adjustSize();
    agree_->move(kBoxX, agreeY);
    terms_ = new CLinkButton(QStringLiteral("服务条款"), this);
    // Placed right after the check box, so the check box's adjustSize must run first to give it
    // its width.
    terms_->move(kBoxX + agree_->width() + 2, agreeY + (agree_->height() - terms_->height()) / 2);
    connect(terms_, &QAbstractButton::clicked, this,
            [] { AccountForm::OpenSitePage(QStringLiteral("about/serviceclause.html")); });

    register_ = AccountForm::MakeButton(this, QStringLiteral("注册"));
    register_->setGeometry(kBoxX, agreeY + 32, kBoxWidth, 35);
    // Disabled until the agreement box is checked; the toggled connection keeps the two in step,
    // and SetBusy applies the same rule when a request ends.
    register_->setEnabled(false);
    connect(agree_, &QCheckBox::toggled, register_, &QWidget::setEnabled);
    connect(register_, &QAbstractButton::clicked, this, &CRegisterDlg::OnRegister);

    auto* have = new CStaticEx(QStringLiteral("已有Quelmi号?"), this);
    have->SetTextFont(12);
    have->adjustSize();
    have->move(kLabelX, kHeight - 32);
    login_ = new CLinkButton(QStringLiteral("马上登录"), this);
    login_->move(kLabelX + have->width() + 4, kHeight - 32 + (have->height() - login_->height()) / 2);
    // Goes back to the login window by closing the dialog Rejected, the same result as closing it.
    connect(login_, &QAbstractButton::clicked, this, &QDialog::reject);

    number_->setFocus();
}

bool CRegisterDlg::CheckNumber(QString& number) {
    // The caller's number is filled even when the check fails; only the number message is written,
    // and the other messages are left as they are.
    number = AccountForm::Value(number_);
    if (number.isEmpty()) {
        numberMsg_->setText(QStringLiteral("请输入要注册的手机号"));
        number_->setFocus();
        return false;
    }
    if (!IsMobileNumber(number.toStdString())) {
        numberMsg_->setText(QStringLiteral("手机号格式错误"));
        number_->setFocus();
        return false;
    }
    return true;
}

void CRegisterDlg::OnGetCode() {
    try {
        // A request already out makes the click do nothing.
        if (busy_) return;
        QString number;
        if (!CheckNumber(number)) return;
        ServerRequest* service = services_.serverRequest();
        if (service == nullptr) return;
        struct Answer {
            int status = -1;  // of the status check
            int smsStatus = -1;
            std::string reason;
        };
        const std::string mobile = number.toStdString();
        // SetBusy gets Run's result, so the dialog is busy only when the request actually started.
        SetBusy(ServiceTask::Run<Answer>(
            this, *service,
            [mobile](ServerRequest& request) {
                Answer answer;
                answer.status = request.CheckRegistStatus(mobile, answer.reason);
                // Only an unregistered number (status 0) gets the SMS request; the reason is
                // cleared first so a refusal reports its own reason.
                if (answer.status == 0) {
                    answer.reason.clear();
                    answer.smsStatus = request.SendRegisterSMS(mobile, answer.reason);
                }
                return answer;
            },
            [this](const Answer& answer) {
                SetBusy(false);
                // A registered number is told so. An unregistered number with the SMS sent is told
                // to check the phone. Anything else shows the failure text of whichever request
                // failed.
                if (answer.status == 1) {
                    numberMsg_->setText(QStringLiteral("该手机号已注册过"));
                } else if (answer.status == 0 && answer.smsStatus == 0) {
                    numberMsg_->setText(QStringLiteral("验证码已发送到该手机，请注意查收"));
                } else {
                    // A refusal of either request, or no answer at all.
                    const bool check = answer.status != 0;
                    numberMsg_->setText(QString::fromStdString(
                        ServiceFailure::UserText(check ? answer.status : answer.smsStatus, answer.reason,
                                                 kModule, check ? "CheckRegistStatus" : "SendRegisterSMS")));
                }
            }));
    } catch (...) {
        QUELMI_LOG(kModule, "OnGetCode exception");
    }
}

// While a request is out, both buttons wait for it and the pointer says so; the
// window stays movable and can be closed (a late answer is then dropped).
void CRegisterDlg::SetBusy(bool busy) {
    busy_ = busy;
    getCode_->setEnabled(!busy);
    // "注册" comes back only if the agreement is still checked.
    register_->setEnabled(!busy && agree_->isChecked());
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void CRegisterDlg::OnRegister() {
    try {
        // Reached from both Enter and the button; an unchecked agreement or a request already out
        // stops it silently.
        if (!agree_->isChecked() || busy_) return;
        QString number;
        if (!CheckNumber(number)) return;
        const QString code = AccountForm::Value(code_);
        // The code must be exactly 6 characters, so 5 or 7 are refused here; whether the code is
        // right is for the service to decide.
        if (code.size() != 6) {
            codeMsg_->setText(QStringLiteral("请输入6位验证码"));
            code_->setFocus();
            return;
        }
        const QString password = AccountForm::Value(password_);
        // The empty case gets its own message before the length rule runs.
        if (password.isEmpty()) {
            passwordMsg_->setText(QStringLiteral("密码不能为空"));
            password_->setFocus();
            return;
        }
        if (password.size() < 6 || password.size() > 15) {
            passwordMsg_->setText(QStringLiteral("请输入6-15位的密码"));
            password_->setFocus();
            return;
        }
        const QString repeat = AccountForm::Value(repeat_);
        // The repeat must pass the same 6–15 length rule before the two are compared, so a short
        // repeat reports a length error rather than a mismatch.
        if (repeat.size() < 6 || repeat.size() > 15) {
            repeatMsg_->setText(QStringLiteral("请输入6-15位的密码"));
            repeat_->setFocus();
            return;
        }
        // On a mismatch the focus stays where it was, unlike the other checks.
        if (repeat != password) {
            repeatMsg_->setText(QStringLiteral("两次输入的密码不一致"));
            return;
        }
        ServerRequest* service = services_.serverRequest();
        // With no client this path shows the network message box, while OnGetCode returns
        // silently.
        if (service == nullptr) {
            AccountForm::ShowMessage(this, QStringLiteral("提示"),
                                     QString::fromUtf8(ServiceFailure::kNetworkText));
            return;
        }
        struct Answer {
            int status = -1;
            std::string reason;
        };
        const std::string mobile = number.toStdString();
        const std::string secret = password.toStdString();
        const std::string verifyCode = code.toStdString();
        // The three strings are captured by value into the task lambda, which runs off the GUI
        // thread.
        SetBusy(ServiceTask::Run<Answer>(
            this, *service,
            [mobile, secret, verifyCode](ServerRequest& request) {
                Answer answer;
                answer.status = request.RegisterUserSMS(mobile, secret, verifyCode, answer.reason);
                return answer;
            },
            [this](const Answer& answer) {
                SetBusy(false);
                // Any nonzero status shows ServiceFailure's text and leaves the form filled for
                // another try.
                if (answer.status != 0) {
                    AccountForm::ShowMessage(this, QStringLiteral("提示"),
                                             QString::fromStdString(ServiceFailure::UserText(
                                                 answer.status, answer.reason, kModule, "RegisterUserSMS")));
                    return;
                }
                AccountForm::ShowMessage(this, QStringLiteral("提示"), QStringLiteral("注册成功"));
                // The dialog closes Accepted only after the success box has been closed.
                accept();
            }));
    } catch (...) {
        QUELMI_LOG(kModule, "OnRegister exception");
    }
}

void CRegisterDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter does nothing while "注册" is disabled (agreement unchecked or a request out), and it
        // is always consumed, so CSkinPopup never sees it.
        if (register_->isEnabled()) OnRegister();
        event->accept();
        return;
    }
    CSkinPopup::keyPressEvent(event);
}
