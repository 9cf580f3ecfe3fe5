/*
 * A fixed-layout account page with six caption/value rows, buttons for recharge, VIP and the
 * outgoing display number, and an auto-renew box. Fetch runs the balance query, and when the
 * display service is active its details too, on a worker through ServiceTask::Run. It queues at
 * most one follow-up fetch and runs the waiting afterFetch_ steps once the last fetch is done. Pay
 * runs a payment the same way, guarded by paying_, and on success starts a Fetch whose step shows
 * the success text. fetching_ and paying_ together drive the cursor and button states in
 * UpdateBusy.
 */
#include "account/AccountInfoDlg.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QTimer>
#include <QUrl>
#include <algorithm>

#include "account/AccountView.h"
#include "account/DlgChargeTip.h"
#include "app/AccountSession.h"
#include "app/AppConfig.h"
#include "app/ErrorLog.h"
#include "controls/ColorButton.h"
#include "controls/Skin.h"
#include "controls/StaticEx.h"
#include "service/ServerRequest.h"
#include "service/ServiceFailure.h"
#include "service/ServiceTask.h"
#include "shared/AccountForm.h"

namespace {
constexpr const char* kModule = "AccountInfoDlg";
constexpr int kCaptionX = 20;
constexpr int kValueX = 100;
constexpr int kValueWidth = 250;
constexpr int kButtonRight = 110;  // buttons start this far from the right edge
constexpr int kWidth = 480;
constexpr int kHeight = 400;

CStaticEx* MakeLabel(QWidget* parent, const QString& text, int x, int y, int width) {
    auto* label = new CStaticEx(text, parent);
    label->SetTextFont(16);
    label->SetTextColor(QColor(51, 51, 51));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setWordWrap(false);
    label->setGeometry(x, y, width, 25);
    return label;
}
}  // namespace

CAccountInfoDlg::CAccountInfoDlg(AccountSession& session, QWidget* parent)
    : QWidget(parent), session_(session) {
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    resize(kWidth, kHeight);

    // Rows sit 60 pixels apart from y = 20: row r starts at 20 + 60r, so the balance row (r = 2)
    // is at 140. Each button in Layout sits 5 pixels above its row.
    const QString captions[] = {QStringLiteral("Quelmi账号："), QStringLiteral("手机号："),
                                QStringLiteral("账户余额："),   QStringLiteral("有效期："),
                                QStringLiteral("VIP会员："),    QStringLiteral("去电显号：")};
    // Holds the addresses of the member pointers, so the second loop can create and store the
    // value labels.
    CStaticEx** values[] = {&account_, &mobile_, &balance_, &validDate_, &vip_, &display_};
    // The value column starts at 100 unless a caption in the face at hand is wider.
    int valueX = kValueX;
    CStaticEx* captionLabels[6];
    for (int row = 0; row < 6; ++row) {
        captionLabels[row] = MakeLabel(this, captions[row], kCaptionX, 20 + 60 * row, kValueX - kCaptionX);
        // The value column moves right to fit the widest caption plus 4 pixels. A caption needing
        // 90 pixels moves the values from 100 to 114.
        valueX = std::max(valueX, kCaptionX + captionLabels[row]->sizeHint().width() + 4);
    }
    valueX_ = valueX;
    for (int row = 0; row < 6; ++row) {
        // Captions are resized to the final column, so none is clipped.
        captionLabels[row]->setGeometry(kCaptionX, 20 + 60 * row, valueX - kCaptionX, 25);
        *values[row] = MakeLabel(this, QString(), valueX, 20 + 60 * row, kValueWidth);
    }

    recharge_ = AccountForm::MakeButton(this, QStringLiteral("充值"));
    vipRenew_ = AccountForm::MakeButton(this, QStringLiteral("续期"));
    vipBuy_ = AccountForm::MakeButton(this, QStringLiteral("购买VIP"));
    displayRenew_ = AccountForm::MakeButton(this, QStringLiteral("续期"));
    displayOpen_ = AccountForm::MakeButton(this, QStringLiteral("我要开通"));
    autoRenew_ = new QCheckBox(QStringLiteral("自动续费"), this);
    autoRenew_->setFont(Skin::Font(12));
    Layout();
    // Each of the pairs vipRenew_/vipBuy_ and displayRenew_/displayOpen_ shares one place; Show
    // decides which button of each pair appears once data arrives.
    vipRenew_->hide();
    displayRenew_->hide();
    autoRenew_->hide();

    connect(recharge_, &QAbstractButton::clicked, this, &CAccountInfoDlg::OnRecharge);
    connect(vipRenew_, &QAbstractButton::clicked, this, &CAccountInfoDlg::OnRecharge);
    connect(vipBuy_, &QAbstractButton::clicked, this, &CAccountInfoDlg::OnBuyVip);
    connect(displayRenew_, &QAbstractButton::clicked, this, &CAccountInfoDlg::OnRenewDisplay);
    connect(displayOpen_, &QAbstractButton::clicked, this, &CAccountInfoDlg::OnOpenDisplay);
    // clicked() comes only from the user, after the box has changed its state.
    connect(autoRenew_, &QAbstractButton::clicked, this, &CAccountInfoDlg::OnAutoRenew);

    // The first fetch waits for the next turn of the event loop, so that whoever
    // builds the page has connected to its signals when the answer goes out.
    QTimer::singleShot(0, this, [this] { InitData(); });
}

// The buttons keep their distance from the right edge, however wide the page is;
// the values take the room left of them.
void CAccountInfoDlg::Layout() {
    // autoRenew_ is created last in the constructor, so once it is set every widget used below
    // exists.
    if (autoRenew_ == nullptr) return;  // not built yet
    // At the 480-pixel width the buttons start at 370, so a value column at 100 gets min(250, 266)
    // = 250 pixels.
    const int buttonX = width() - kButtonRight;
    CStaticEx* values[] = {account_, mobile_, balance_, validDate_, vip_, display_};
    for (int row = 0; row < 6; ++row)
        values[row]->setGeometry(valueX_, 20 + 60 * row, std::min(kValueWidth, buttonX - valueX_ - 4), 25);
    recharge_->setGeometry(buttonX, 135, 90, 30);
    vipRenew_->setGeometry(buttonX, 255, 90, 30);
    vipBuy_->setGeometry(buttonX, 255, 90, 30);
    displayRenew_->setGeometry(buttonX, 315, 90, 30);
    displayOpen_->setGeometry(buttonX, 315, 90, 30);
    autoRenew_->setGeometry(buttonX, 345, 90, 25);
}

void CAccountInfoDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout();
}

// Returns false when there is no service or the worker did not start; any waiting steps have
// already run by then.
bool CAccountInfoDlg::InitData() {
    return Fetch(nullptr);
}

// The fetch's two requests run on a worker, one after the other as the page
// asks them; the page changes when the answer arrives. A fetch asked for while
// one runs follows it, and every step waiting for a fetch runs after that one.
bool CAccountInfoDlg::Fetch(std::function<void()> then) {
    try {
        // The mobile number and account ID come from the session and are shown at once, without
        // waiting for the worker.
        mobile_->setText(QString::fromStdString(session_.mobile()));
        account_->setText(QString::fromStdString(session_.accountId()));
        if (then) afterFetch_.push_back(std::move(then));
        // While a fetch runs, only a flag is set. However many fetches are asked for meanwhile,
        // exactly one more follows, and the new step waits with the others.
        if (fetching_) {
            fetchAgain_ = true;
            return true;
        }
        ServerRequest* service = session_.services().serverRequest();
        if (service == nullptr) {
            // Without a service nothing is fetched, but the waiting steps still run, so none is
            // left pending.
            RunAfterFetch();
            return false;
        }
        struct Answer {
            int status = -1;
            BalanceInfo info;
            int displayStatus = -1;
            DisplayInfo display;
        };
        const bool started = ServiceTask::Run<Answer>(
            this, *service,
            [](ServerRequest& request) {
                Answer answer;
                std::string reason;
                answer.status = request.SearchBalance(reason, answer.info);
                // The display query is made only when the balance succeeded with the display
                // service active. Otherwise displayStatus stays -1 and Show gets no display
                // details.
                if (answer.status == 0 && AccountView::From(answer.info).displayActive)
                    answer.displayStatus = request.SearchDisplayValidDay(reason, answer.display);
                return answer;
            },
            [this](const Answer& answer) {
                // fetching_ is cleared before fetchFinished goes out, so a Fetch called from a
                // handler of that signal starts a new request instead of only setting the flag.
                SetFetching(false);
                if (answer.status == 0)
                    Show(answer.info, answer.displayStatus == 0 ? &answer.display : nullptr);
                emit fetchFinished(answer.status == 0);
                // A queued fetch runs before the waiting steps, so they see the newest data. For
                // example, a payment that succeeds during a fetch shows its text after the second
                // fetch.
                if (fetchAgain_) {
                    fetchAgain_ = false;
                    Fetch(nullptr);
                } else {
                    RunAfterFetch();
                }
            });
        // A task that did not start leaves fetching_ false and runs the waiting steps at once.
        if (!started) {
            RunAfterFetch();
            return false;
        }
        SetFetching(true);
        return true;
    } catch (...) {
        QUELMI_LOG(kModule, "InitData exception");
        return false;
    }
}

void CAccountInfoDlg::Show(const BalanceInfo& info, const DisplayInfo* display) {
    try {
        const AccountView view = AccountView::From(info);
        balance_->setText(view.balanceText);
        validDate_->setText(view.validDate);
        vip_->setText(view.vipText);
        // Shows one button of each pair by state: renew for a VIP and buy otherwise; renew plus
        // auto-renew for an active display service and open otherwise.
        vipRenew_->setVisible(view.vip);
        vipBuy_->setVisible(!view.vip);
        display_->setText(view.displayText);
        displayRenew_->setVisible(view.displayActive);
        autoRenew_->setVisible(view.displayActive);
        displayOpen_->setVisible(!view.displayActive);
        // The box follows the server's autopay only when display details came with the answer.
        // Otherwise it keeps its state, which may be the one the user just clicked.
        if (view.displayActive && display != nullptr) autoRenew_->setChecked(display->autopay == "on");
        update();
        emit displayAvailable(view.displayActive);
        emit accountInfo(info.balance, view.vip);
    } catch (...) {
        QUELMI_LOG(kModule, "InitData exception");
    }
}

void CAccountInfoDlg::RunAfterFetch() {
    std::vector<std::function<void()>> steps;
    // Swapping first means a step that calls Fetch with a new step does not touch the list being
    // run; that new step waits for its own fetch.
    steps.swap(afterFetch_);
    for (auto& step : steps) step();
}

void CAccountInfoDlg::SetFetching(bool fetching) {
    fetching_ = fetching;
    UpdateBusy();
}

// While a request of the page is out, the buttons that send one wait for it and
// the pointer says so; the page itself stays usable.
void CAccountInfoDlg::UpdateBusy() {
    const bool busy = fetching_ || paying_;
    // busy covers both kinds of request, but only a payment disables the three paying controls.
    // During a plain fetch they stay clickable and only the cursor changes.
    for (QWidget* widget : {static_cast<QWidget*>(displayRenew_), static_cast<QWidget*>(displayOpen_),
                            static_cast<QWidget*>(autoRenew_)})
        widget->setEnabled(!paying_);
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void CAccountInfoDlg::OnRecharge() {
    // Both the recharge button and the VIP renew button lead here, opening the configured recharge
    // page in the desktop browser.
    QDesktopServices::openUrl(QUrl(QString::fromStdString(AppConfig::Get().rechargeUrl)));
}

void CAccountInfoDlg::OnBuyVip() {
    if (Confirm(QStringLiteral("购买100元以上套餐，即可免费获赠一年VIP，去充值吗？"))) OnRecharge();
}

void CAccountInfoDlg::OnRenewDisplay() {
    if (Confirm(QStringLiteral("去电显号续期将扣除8元，增加30天，确定续期吗？")))
        PayDisplay(QStringLiteral("去电显号续期成功"));
}

void CAccountInfoDlg::OnOpenDisplay() {
    if (Confirm(QStringLiteral("购买去电显号需要8元，有效期一个月，确定购买吗？")))
        PayDisplay(QStringLiteral("成功开通去电显号功能"));
}

void CAccountInfoDlg::OnAutoRenew(bool checked) {
    // `checked` is the box's state after the user's click, sent to the service as "on" or "off".
    const std::string onOff = checked ? "on" : "off";
    Pay([onOff](ServerRequest& request,
                std::string& reason) { return request.AutoDisplayPay(onOff, reason); },
        checked ? QStringLiteral("去电显号开通自动续费") : QStringLiteral("去电显号关闭自动续费"));
}

bool CAccountInfoDlg::Confirm(const QString& text) {
    CDlgChargeTip tip(this);
    tip.SetText(text);
    // exec runs a nested event loop until the tip closes; the answer is true only when it was
    // accepted.
    return tip.exec() == QDialog::Accepted;
}

void CAccountInfoDlg::PayDisplay(const QString& successText) {
    Pay([](ServerRequest& request, std::string& reason) { return request.ManualDisplayPay(reason); },
        successText);
}

// A refusal shows the service's reason (the auto-renew box keeps the state the
// user gave it until the next fetch); success fetches the page again and then
// shows `successText`.
void CAccountInfoDlg::Pay(std::function<int(ServerRequest&, std::string&)> operation,
                          const QString& successText) {
    ServerRequest* service = session_.services().serverRequest();
    // One payment at a time: a click while one is out, or with no service, does nothing.
    if (service == nullptr || paying_) return;
    struct Answer {
        int status = -1;
        std::string reason;
    };
    const bool started = ServiceTask::Run<Answer>(
        this, *service,
        [operation](ServerRequest& request) {
            Answer answer;
            answer.status = operation(request, answer.reason);
            return answer;
        },
        [this, successText](const Answer& answer) {
            paying_ = false;
            UpdateBusy();
            // On failure the user sees ServiceFailure's text for the status and reason. On success
            // the page is fetched again, and the message appears only after that fetch and any
            // queued one have finished.
            if (answer.status != 0) {
                Tell(QString::fromStdString(
                    ServiceFailure::UserText(answer.status, answer.reason, kModule, "DisplayPay")));
                return;
            }
            Fetch([this, successText] { Tell(successText); });
        });
    // paying_ is set only when the worker started, so a failed start leaves the controls enabled.
    if (started) {
        paying_ = true;
        UpdateBusy();
    }
}

void CAccountInfoDlg::Tell(const QString& text) {
    AccountForm::ShowMessage(this, QStringLiteral("提示"), text);
}
