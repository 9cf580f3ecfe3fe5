/*
 * Runs the login window: it fills the account and password from the remembered logins, checks what
 * the user typed, and sends a login request through LoginFetch while showing an animated
 * logging-in state. HandleReply decides the outcome. An accepted login opens the session, fetches
 * the balance off the GUI thread, registers and accepts the dialog; any other outcome returns to
 * the form with a message. ShowInputState and ShowLoggingInState switch between the two screens,
 * and loggingIn_ gates the Enter key. cancelled_ and the attempt_ counter make replies and balance
 * results from a cancelled or older login do nothing.
 */
#include "login/DlgLogin.h"

#include <QTimer>

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <exception>
#include <optional>
#include <vector>

#include "account/ForgotPwd.h"
#include "account/RegisterDlg.h"
#include "app/AccountSession.h"
#include "app/AppConfig.h"
#include "app/ErrorLog.h"
#include "controls/ButtonEdit.h"
#include "controls/ColorButton.h"
#include "controls/DlgMessage.h"
#include "controls/FocusMark.h"
#include "controls/GdipButton.h"
#include "controls/LinkButton.h"
#include "controls/PictureEx.h"
#include "controls/Skin.h"
#include "controls/StaticEx.h"
#include "service/LoginFetch.h"
#include "service/ServiceFailure.h"
#include "service/ServiceReplies.h"
#include "service/ServiceTask.h"
#include "stores/LoginStore.h"

namespace {

// Tags this window's log lines and is passed to every LoginStore opened here.
constexpr char kModule[] = "DlgLogin";
constexpr int kWidth = 500;
constexpr int kHeight = 360;
// Width of the centred form column; Layout puts its left edge at 500/2 - 200/2 = 150.
constexpr int kFormWidth = 200;

// The account box is also compared against this text in OnAccountTextChanged and OnLogin, where it
// counts as no account.
const QString kAccountHint = QStringLiteral("请输入手机号/账号");
const QString kPasswordHint = QStringLiteral("请输入密码");
// Shown by FailLogin for every login that cannot go on.
const QString kLoginFailed = QStringLiteral("登录失败");

// Returns the index of the first character outside '0'..'9', or -1 when there is none; for example
// "12a4" gives 2, and both "" and "138" give -1, so an empty text counts as all digits.
int FirstNonDigit(const QString& text) {
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9')) return i;
    }
    return -1;
}

// With Qt::TabFocus a box takes focus only from the Tab key, so clicking it leaves the focus in
// the text fields.
void StyleCheckBox(QCheckBox* box) {
    box->setFont(Skin::Font(12));
    box->setFocusPolicy(Qt::TabFocus);
}

}  // namespace

CDlgLogin::CDlgLogin(AccountSession& session, QWidget* parent)
    : QDialog(parent),
      session_(session),
      account_(new QComboBox(this)),
      password_(new CButtonEdit(this)),
      accountMsg_(new CStaticEx(QString(), this)),
      passwordMsg_(new CStaticEx(QString(), this)),
      remember_(new QCheckBox(QStringLiteral("记住密码"), this)),
      autoLogin_(new QCheckBox(QStringLiteral("自动登录"), this)),
      login_(new CColorButton(QStringLiteral("登录"), this)),
      cancel_(new CColorButton(QStringLiteral("取消"), this)),
      animation_(new CPictureEx(this)),
      title_(new CStaticEx(QStringLiteral("登录"), this)),
      noAccount_(new CStaticEx(QStringLiteral("没有Quelmi账号？"), this)),
      register_(new CLinkButton(QStringLiteral("免费注册打电话"), this)),
      forgot_(new CLinkButton(QStringLiteral("忘记密码"), this)),
      home_(new CLinkButton(QStringLiteral("访问官网"), this)),
      minimize_(new CGdipButton(this)),
      close_(new CGdipButton(this)),
      fetch_(new LoginFetch(this)) {
    // 1. Icon, pop-up style, caption, fonts and colours, hints, empty messages.
    setWindowIcon(Skin::ProgramIcon());
    // Without a system frame, the window draws its own frame in paintEvent and is moved by drag_
    // in the mouse handlers.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint);
    setWindowTitle(QStringLiteral("Quelmi网络电话"));

    account_->setEditable(true);
    // NoInsert keeps typed accounts out of the list, and the null completer stops typing from
    // completing to a listed account, so the list holds only what FillData added.
    account_->setInsertPolicy(QComboBox::NoInsert);
    account_->setFont(Skin::Font(13));
    account_->lineEdit()->setCompleter(nullptr);
    account_->lineEdit()->setPlaceholderText(kAccountHint);
    // The placeholder colour is set on the combo box and on its line edit, which draws the hint.
    QPalette accountPalette = account_->palette();
    accountPalette.setColor(QPalette::PlaceholderText, QColor(172, 172, 172));
    account_->setPalette(accountPalette);
    account_->lineEdit()->setPalette(accountPalette);

    password_->SetHint(kPasswordHint);
    password_->SetEditFont(13);
    password_->SetPasswordMode(true);
    password_->SetLettersDigitsOnly(true);
    password_->SetBorderColor(QColor(172, 172, 172));

    for (CStaticEx* message : {accountMsg_, passwordMsg_}) {
        message->SetTextColor(QColor(255, 0, 0));
        message->SetTextFont(12);
    }
    StyleCheckBox(remember_);
    StyleCheckBox(autoLogin_);

    for (CColorButton* button : {login_, cancel_}) {
        button->SetBkColors(QColor(131, 75, 114), QColor(160, 57, 164), QColor(133, 46, 136));
        button->SetTextColor(Qt::white);
        button->SetCaptionFont(16);
        button->SetCentered(true);
        button->SetRightText(QString());
    }
    title_->SetTextColor(Qt::white);
    title_->SetTextFont(14);
    noAccount_->SetTextFont(12);
    home_->SetLinkColors(Qt::white, QColor(230, 200, 232));
    minimize_->SetImage(195);
    minimize_->SetToolTipText(QStringLiteral("最小化"));
    close_->SetImage(194);
    close_->SetToolTipText(QStringLiteral("关闭"));
    // The cancel button and the animation belong to the logging-in state and stay hidden until
    // ShowLoggingInState.
    cancel_->hide();
    animation_->hide();
    FocusMark::LeaveEnterToWindow(this);  // Enter is "登录" wherever the focus is
    account_->setAccessibleName(QStringLiteral("账号"));
    account_->lineEdit()->setAccessibleName(QStringLiteral("账号"));
    account_->setAccessibleDescription(kAccountHint);
    password_->setAccessibleName(QStringLiteral("密码"));

    connect(account_, &QComboBox::editTextChanged, this, &CDlgLogin::OnAccountTextChanged);
    connect(account_, &QComboBox::activated, this, &CDlgLogin::OnCbnSelchangeComboUser);
    // Enter typed in either text field reaches eventFilter before the field can use it.
    account_->lineEdit()->installEventFilter(this);
    password_->installEventFilter(this);
    // Forgetting the password also ends automatic login; automatic login needs it.
    connect(remember_, &QCheckBox::clicked, this, [this](bool checked) {
        if (!checked) autoLogin_->setChecked(false);
    });
    connect(autoLogin_, &QCheckBox::clicked, this, [this](bool checked) {
        if (checked) remember_->setChecked(true);
    });
    connect(login_, &CColorButton::clicked, this, &CDlgLogin::OnLogin);
    connect(cancel_, &CColorButton::clicked, this, &CDlgLogin::OnCancelLogin);
    connect(register_, &CLinkButton::clicked, this, [this] {
        // The dialog runs modally on the stack; the login window waits until it closes.
        CRegisterDlg dialog(session_.services(), this);
        dialog.exec();
    });
    connect(forgot_, &CLinkButton::clicked, this, [this] {
        CForgotPwd dialog(session_.services(), this);
        dialog.exec();
    });
    connect(home_, &CLinkButton::clicked, this,
            [] { QDesktopServices::openUrl(QUrl(QString::fromStdString(AppConfig::Get().homeUrl))); });
    connect(minimize_, &CGdipButton::clicked, this, &QWidget::showMinimized);
    connect(close_, &CGdipButton::clicked, this, &QDialog::reject);

    // The login request reports back through these three signals; OnRequestComplete and
    // OnRequestPending do nothing after a cancel.
    connect(fetch_, &LoginFetch::requestClosed, this, &CDlgLogin::OnRequestClosed);
    connect(fetch_, &LoginFetch::requestComplete, this, &CDlgLogin::OnRequestComplete);
    connect(fetch_, &LoginFetch::requestPending, this, &CDlgLogin::OnRequestPending);

    // The size is fixed because Layout places every control at absolute coordinates inside 500 x
    // 360.
    setFixedSize(kWidth, kHeight);
    Layout();
    animation_->Load(169, QStringLiteral("GIF"));

    // 2.-4. The input state first, so that an automatic login started by the
    // remembered logins shows its logging-in state and can be cancelled.
    ShowInputState();
    // FillData may call OnLogin for an automatic login, which needs the input state already set so
    // that it can switch to the logging-in state.
    FillData();
    // Seeds the last valid account text, so that a later non-digit keystroke falls back to the
    // filled account; a filled text that holds a non-digit leaves it empty.
    if (FirstNonDigit(account_->currentText()) < 0) lastValidAccount_ = account_->currentText();

    // A damaged "loginInfo.db" found at start-up is told once the window is up.
    const LoginDbOutcome logins = session_.services().TakeLoginDbOutcome();
    if (logins.kind != LoginDbOutcome::Sound) {
        const QString text = logins.kind == LoginDbOutcome::Rebuilt
                                 ? QStringLiteral("登录信息文件已损坏，已另存为") +
                                       QString::fromStdString(logins.setAside) +
                                       QStringLiteral("，记住的账号和密码需要重新输入")
                                 : QStringLiteral("登录信息文件无法打开，记住密码和自动登录暂时不能使用");
        // The zero-delay timer holds the modal box back until the event loop runs, after the
        // dialog has been shown; the lambda keeps its own copy of the text.
        QTimer::singleShot(0, this, [this, text] { ShowMessage(text); });
    }

    // 6. A second start of the program raises this window.
    session_.services().MarkFrontWindow(this);
    // Recorded so that exactly one of FinishLogin and the destructor unmarks the window.
    marked_ = true;
}

CDlgLogin::~CDlgLogin() {
    // Cancels any pending request and stops the animation before the dialog goes away, and unmarks
    // the front window unless FinishLogin already did.
    fetch_->cancel();
    animation_->Stop();
    if (marked_) session_.services().UnmarkFrontWindow();
}

// Fixed positions: with left = 150 the form column spans x 150..350, and the animation's box sits
// at (200, 130).
void CDlgLogin::Layout() {
    const int mid = kWidth / 2;
    const int left = mid - kFormWidth / 2;
    title_->setGeometry(35, 5, 150, 20);
    home_->move(kWidth - 115, 7);
    minimize_->setGeometry(kWidth - 52, 3, 24, 24);
    close_->setGeometry(kWidth - 26, 3, 24, 24);
    account_->setGeometry(left, 120, kFormWidth, 26);
    accountMsg_->setGeometry(left, 148, kFormWidth, 18);
    password_->setGeometry(left, 176, kFormWidth, 26);
    forgot_->move(left + kFormWidth + 8, 181);
    passwordMsg_->setGeometry(left, 205, kFormWidth, 18);
    remember_->setGeometry(left, 225, 80, 25);
    autoLogin_->setGeometry(left + kFormWidth - 80, 225, 80, 25);
    login_->setGeometry(left, 260, kFormWidth, 35);
    // The cancel button covers the login button's rectangle; only one of them is visible in each
    // state.
    cancel_->setGeometry(left, 260, kFormWidth, 35);
    animation_->setGeometry(mid - 50, (kHeight - 100) / 2, 100, 100);
    noAccount_->setGeometry(left, kHeight - 35, 110, 20);
    register_->move(left + 110, kHeight - 34);
}

// If the stored accounts cannot be read the box stays empty. With no stored account every field is
// cleared; with no recent login only the account text is cleared. Otherwise the recent login is
// shown, and its autoLogin flag starts OnLogin at once.
void CDlgLogin::FillData() {
    try {
        LoginStore store(session_.services().loginDb(), kModule);
        std::vector<std::string> accounts;
        if (!store.Accounts(accounts)) return;
        for (const std::string& account : accounts) account_->addItem(QString::fromStdString(account));
        if (accounts.empty()) {
            account_->setCurrentIndex(-1);
            account_->setEditText(QString());
            password_->setText(QString());
            remember_->setChecked(false);
            autoLogin_->setChecked(false);
            return;
        }
        const std::optional<RememberedLogin> recent = store.Recent();
        if (!recent) {
            account_->setCurrentIndex(-1);
            account_->setEditText(QString());
            return;
        }
        const QString account = QString::fromStdString(recent->account);
        // findText gives -1 when the recent account is not listed; the next line still shows its
        // text.
        account_->setCurrentIndex(account_->findText(account, Qt::MatchExactly | Qt::MatchCaseSensitive));
        account_->setEditText(account);
        if (recent->rememberPwd) {
            remember_->setChecked(true);
            password_->setText(QString::fromStdString(recent->password));
        } else {
            remember_->setChecked(false);
            password_->setText(QString());
        }
        if (!recent->autoLogin) {
            autoLogin_->setChecked(false);
            return;
        }
        // Automatic login forces the remember box on and loads the stored password, whatever
        // rememberPwd held.
        remember_->setChecked(true);
        autoLogin_->setChecked(true);
        password_->setText(QString::fromStdString(recent->password));
        OnLogin();
    } catch (...) {
        QUELMI_LOG(kModule, "FillData exception");
    }
}

// Reloads the chosen account's stored flags and password; a negative index or an account that has
// no stored row leaves the fields as they are.
void CDlgLogin::OnCbnSelchangeComboUser(int index) {
    try {
        if (index < 0) return;
        const std::optional<RememberedLogin> row =
            LoginStore(session_.services().loginDb(), kModule).Find(account_->itemText(index).toStdString());
        if (!row) return;
        remember_->setChecked(row->rememberPwd);
        password_->setText(row->rememberPwd ? QString::fromStdString(row->password) : QString());
        autoLogin_->setChecked(row->autoLogin);
    } catch (...) {
        QUELMI_LOG(kModule, "OnCbnSelchangeComboUser excption");
    }
}

void CDlgLogin::OnAccountTextChanged(const QString& text) {
    // setEditText below emits editTextChanged again, and this flag makes that second call return
    // at once.
    if (fixingAccount_) return;
    if (text == kAccountHint) {
        lastValidAccount_.clear();
        return;
    }
    const int bad = FirstNonDigit(text);
    if (bad < 0) {
        lastValidAccount_ = text;
        return;
    }
    // Only digits belong in the box: undo the keystroke and keep the caret there.
    fixingAccount_ = true;
    account_->setEditText(lastValidAccount_);
    account_->lineEdit()->setCursorPosition(std::min<int>(bad, int(lastValidAccount_.size())));
    fixingAccount_ = false;
}

// Checks run in order and the first failure shows its message and focuses its field. The account
// must be non-empty, must not start with '0' and must have at most 11 characters; the password
// must have 6 to 15 characters. For example "0123" stops at the format check.
void CDlgLogin::OnLogin() {
    accountMsg_->setText(QString());
    passwordMsg_->setText(QString());

    const QString name = account_->currentText().trimmed();
    if (name.isEmpty() || name == kAccountHint) {
        accountMsg_->setText(QStringLiteral("请输入Quelmi号/手机号"));
        account_->setFocus();
        return;
    }
    if (name.startsWith(QLatin1Char('0')) || name.size() > 11) {
        accountMsg_->setText(QStringLiteral("Quelmi号/手机号格式不正确"));
        account_->setFocus();
        return;
    }
    // While the box shows its hint it holds no typed password, so this counts as an empty
    // password.
    const QString typed = password_->IsHintShown() ? QString() : password_->text();
    if (typed.isEmpty()) {
        passwordMsg_->setText(kPasswordHint);
        password_->setFocus();
        return;
    }
    if (typed.size() < 6 || typed.size() > 15) {
        passwordMsg_->setText(QStringLiteral("请输入6-15位的密码"));
        password_->setFocus();
        return;
    }

    // The name and password are kept now because StartFetch and CompleteLogin read them later,
    // after the fields may have changed.
    loginName_ = name.toStdString();
    typedPassword_ = typed.toStdString();
    session_.BeginLogin(loginName_);
    cancelled_ = false;
    // The new attempt number makes any balance result from an earlier attempt do nothing.
    ++attempt_;
    ShowLoggingInState();
    if (!StartFetch()) FailLogin();
}

// Fails when the session has no service request or LoginFetch refuses to start; OnLogin and
// OnRequestPending then fail the login.
bool CDlgLogin::StartFetch() {
    ServerRequest* request = session_.services().serverRequest();
    if (request == nullptr) return false;
    return fetch_->start(request->LoginUrl(loginName_, typedPassword_));
}

// cancelled_ silences the fetch signals and ++attempt_ silences the balance task; the form returns
// before the request is cancelled.
void CDlgLogin::OnCancelLogin() {
    cancelled_ = true;
    ++attempt_;
    ShowInputState();
    fetch_->cancel();
}

// The two state methods show or hide the same ten controls; loggingIn_ decides whether Enter
// starts a login.
void CDlgLogin::ShowInputState() {
    loggingIn_ = false;
    animation_->Stop();
    animation_->hide();
    cancel_->hide();
    for (QWidget* w :
         std::initializer_list<QWidget*>{account_, password_, accountMsg_, passwordMsg_, noAccount_,
                                         register_, forgot_, login_, remember_, autoLogin_}) {
        w->show();
    }
    title_->setText(QStringLiteral("登录"));
}

void CDlgLogin::ShowLoggingInState() {
    loggingIn_ = true;
    for (QWidget* w :
         std::initializer_list<QWidget*>{account_, password_, accountMsg_, passwordMsg_, noAccount_,
                                         register_, forgot_, login_, remember_, autoLogin_}) {
        w->hide();
    }
    title_->setText(QStringLiteral("登录..."));
    animation_->show();
    animation_->Draw();
    cancel_->show();
    cancel_->setFocus();
}

void CDlgLogin::OnRequestClosed() {
    ShowInputState();
}

// After a cancel the reply is dropped; a non-zero error fails the login without reading the reply.
void CDlgLogin::OnRequestComplete(const QByteArray& reply, int error) {
    if (cancelled_) return;
    if (error != 0) {
        FailLogin();
        return;
    }
    HandleReply(reply);
}

void CDlgLogin::OnRequestPending() {
    if (cancelled_) return;
    // A pending request sends the same login URL again.
    if (!StartFetch()) FailLogin();
}

// An acceptance that carries an account id goes on to CompleteLogin. An unusable reply, or an
// acceptance without an id, fails. A refusal without a plain-words reason fails, and the reason is
// logged if present. Only a plain-words reason is shown as it stands, and the form comes back.
void CDlgLogin::HandleReply(const QByteArray& reply) {
    try {
        const LoginReply parsed =
            ServiceReplies::ParseLoginReply(std::string_view(reply.constData(), reply.size()));
        if (parsed.status == 0 && !parsed.accountId.empty()) {
            if (!CompleteLogin(parsed.accountId, parsed.mobile, parsed.displayEnabled)) FailLogin();
            return;
        }
        if (!parsed.usable || parsed.status == 0) {
            // Not JSON, no result, or an acceptance without an account: nothing to log in with.
            QUELMI_LOG(kModule, "_WM_REQUEST_COMPLETE exception");
            FailLogin();
            return;
        }
        if (!ServiceFailure::IsPlainReason(parsed.reason)) {
            // A refusal that gives no reason in plain words (none, or a page of
            // markup) reads like any other failed login; the log keeps it.
            if (!parsed.reason.empty())
                QUELMI_LOG(kModule, "login refused (" + std::to_string(parsed.status) +
                                        "): " + ServiceFailure::LogExcerpt(parsed.reason));
            FailLogin();
            return;
        }
        ShowInputState();
        ShowMessage(QString::fromStdString(parsed.reason));
        account_->setFocus();
        emit replyHandled();
    } catch (...) {
        QUELMI_LOG(kModule, "_WM_REQUEST_COMPLETE exception");
        FailLogin();
    }
}

// Returns false only when there is no service request. Otherwise the outcome comes later from the
// balance task, or at once from FinishLogin(nullptr) when the task cannot start. The checkbox
// values are read here, when the reply has arrived.
bool CDlgLogin::CompleteLogin(const std::string& accountId, const std::string& mobile, bool displayEnabled) {
    ServerRequest* request = session_.services().serverRequest();
    if (request == nullptr) return false;

    AccountLogin login;
    login.loginName = loginName_;
    login.accountId = accountId;
    login.mobile = mobile;
    login.password = typedPassword_;
    login.displayEnabled = displayEnabled;
    login.rememberPwd = remember_->isChecked();
    login.autoLogin = autoLogin_->isChecked();
    std::string setAside;
    // A contact database that was recovered or failed to open is reported, but the login still
    // goes on.
    switch (session_.Open(login, &setAside)) {
        case SqliteDB::ContactDbState::Recovered:
            ShowMessage(QStringLiteral("通讯录文件已损坏，已另存为") + QString::fromStdString(setAside) +
                        QStringLiteral("，并新建了通讯录"));
            break;
        case SqliteDB::ContactDbState::Failed:
            ShowMessage(QStringLiteral("通讯录文件无法打开，联系人和通话记录暂时不能使用"));
            break;
        default:
            break;
    }
    if (session_.RememberFailed())
        ShowMessage(QStringLiteral("登录信息保存失败，记住密码和自动登录的设置未能保存"));

    // The login exchange is over: its closing must not bring the form back while
    // the balance is fetched (off the GUI thread; the window keeps its logging-in state).
    fetch_->cancel();
    const bool started = ServiceTask::Run<std::optional<BalanceInfo>>(
        this, *request,
        [](ServerRequest& service) -> std::optional<BalanceInfo> {
            std::string reason;
            BalanceInfo balance;
            if (service.SearchBalance(reason, balance) != 0) return std::nullopt;
            return balance;
        },
        [this, attempt = attempt_](const std::optional<BalanceInfo>& balance) {
            if (cancelled_ || attempt != attempt_) return;  // cancelled, or a newer login runs
            if (!FinishLogin(balance ? &*balance : nullptr)) FailLogin();
        });
    if (!started) return FinishLogin(nullptr);
    return true;
}

bool CDlgLogin::FinishLogin(const BalanceInfo* balance) {
    // A failed registration returns false, and the caller then calls FailLogin.
    if (!session_.Register(balance)) {
        QUELMI_LOG(kModule, "PjCreateAccount failed");
        return false;
    }

    if (marked_) {
        session_.services().UnmarkFrontWindow();
        marked_ = false;
    }
    fetch_->cancel();
    animation_->Stop();
    // accept ends the dialog's exec with Accepted; replyHandled follows it, as it follows every
    // other ending of a reply.
    accept();
    emit replyHandled();
    return true;
}

// A login that cannot go on returns to the form, which stays usable.
void CDlgLogin::FailLogin() {
    // The request is cancelled first, so that a later complete or pending signal from it cannot
    // act on the restored form.
    fetch_->cancel();
    ShowInputState();
    ShowMessage(kLoginFailed);
    emit replyHandled();
}

// Modal: the calling method does not go on until the box is closed.
void CDlgLogin::ShowMessage(const QString& text) {
    CDlgMessage box(this);
    box.SetMessage(QStringLiteral("提示"), text, true);
    box.exec();
}

// Enter in the account or password field is always consumed, so it never reaches the field, and it
// starts a login only in the input state.
bool CDlgLogin::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (!loggingIn_) OnLogin();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Handles Enter when the focus is on a control without the event filter, with the same loggingIn_
// guard.
void CDlgLogin::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (!loggingIn_) OnLogin();
            event->accept();
            return;
        case Qt::Key_Escape:
            // Escape must not end the program; "关闭" does that.
            event->accept();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

// Paints the frame and title band that the frameless window lacks.
void CDlgLogin::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Skin::PaintBandedFrame(painter, rect());
}

// drag_ moves the window while the mouse is held on it; each event is still passed on to QDialog.
void CDlgLogin::mousePressEvent(QMouseEvent* event) {
    drag_.Press(this, event);
    QDialog::mousePressEvent(event);
}

void CDlgLogin::mouseMoveEvent(QMouseEvent* event) {
    drag_.Move(this, event);
    QDialog::mouseMoveEvent(event);
}

void CDlgLogin::mouseReleaseEvent(QMouseEvent* event) {
    drag_.Release();
    QDialog::mouseReleaseEvent(event);
}
