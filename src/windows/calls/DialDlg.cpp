#include "calls/DialDlg.h"

#include <QKeyEvent>
#include <QPainter>

#include "app/AccountSession.h"
#include "calls/DialSearchList.h"
#include "calls/DialingDlg.h"
#include "controls/ButtonEdit.h"
#include "controls/ColorButton.h"
#include "controls/DlgMessage.h"
#include "controls/GdipButton.h"
#include "controls/Skin.h"
#include "controls/StaticEx.h"
#include "shared/AccountRegistration.h"
#include "telephony/NumberRules.h"
#include "telephony/PjsuaApp.h"
#include "telephony/RegistrationNotice.h"

namespace {
const int kKeyImages[10] = {181, 182, 183, 184, 185, 186, 187, 7, 189, 190};
const int kLimit = 18;  // characters the keyboard may type into the entry
const int kHintIndent = 60;
const int kListGap = 8;  // between the suggestions and the call button or the tariff line

}  // namespace

CDialDlg::CDialDlg(AccountSession& session, QWidget* parent)
    : QWidget(parent),
      session_(session),
      edit_(new CButtonEdit(this)),
      call_(new CColorButton(QStringLiteral("呼叫"), this)),
      add_(new CGdipButton(this)),
      backspace_(new CGdipButton(this)),
      clear_(new CGdipButton(this)),
      switchOff_(new CGdipButton(this)),
      switchOn_(new CGdipButton(this)),
      tariff_(new CStaticEx(QStringLiteral("手机号直接输入，资费0.1元/分钟，不分长短途"), this)),
      search_(new CDialSearchList(session_, this)),
      registration_(new AccountRegistration(this)),
      registrationNotice_(new RegistrationNotice(this)) {
    edit_->SetHint(QStringLiteral("打座机，加区号"));
    edit_->SetEditFont(22);
    edit_->SetDigitsOnly(true);
    edit_->SetLimitText(kLimit);
    call_->SetBkColors(QColor(0, 152, 74), QColor(28, 186, 104), QColor(2, 128, 63), QColor(46, 150, 82));
    call_->SetBkColor(CColorButton::Disabled, QColor(103, 103, 103));
    call_->SetTextColor(Qt::white);
    call_->SetCentered(true);
    call_->SetRightText(QString());  // no arrow on the call button
    call_->SetCaptionFont(20, 400);
    call_->setEnabled(false);
    for (int digit = 0; digit < 10; ++digit) {
        keys_[digit] = new CGdipButton(this);
        keys_[digit]->SetImage(kKeyImages[digit]);
        // A click leaves the focus (and the selection) in the entry, so the digit replaces
        // what is selected; Tab still reaches the key.
        keys_[digit]->setFocusPolicy(Qt::TabFocus);
        connect(keys_[digit], &CGdipButton::clicked, this, [this, digit] { InsertDigit(digit); });
    }
    for (CGdipButton* button : {add_, backspace_, clear_}) button->setFocusPolicy(Qt::TabFocus);
    add_->SetImage(191);
    add_->setEnabled(false);
    backspace_->SetImage(192);
    backspace_->setEnabled(false);
    clear_->SetImage(226);
    clear_->hide();
    switchOff_->SetImage(210);
    switchOff_->SetToolTipText(QStringLiteral("关闭去电显号"));
    switchOff_->hide();
    switchOn_->SetImage(208);
    switchOn_->SetToolTipText(QStringLiteral("开启去电显号"));
    switchOn_->hide();
    tariff_->SetTextFont(13, 400);

    // Names for screen readers, and Tab through the page as it is laid out: the
    // caller-ID switch, the entry, the key grid row by row, the call button.
    for (int digit = 0; digit < 10; ++digit) keys_[digit]->setAccessibleName(QString::number(digit));
    add_->setAccessibleName(QStringLiteral("添加到联系人"));
    backspace_->setAccessibleName(QStringLiteral("退格"));
    clear_->setAccessibleName(QStringLiteral("清空号码"));
    const QList<QWidget*> tabOrder = {switchOff_, switchOn_, edit_,    clear_,     keys_[1], keys_[2],
                                      keys_[3],   keys_[4],  keys_[5], keys_[6],   keys_[7], keys_[8],
                                      keys_[9],   add_,      keys_[0], backspace_, call_};
    for (int i = 1; i < tabOrder.size(); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);

    connect(edit_, &CButtonEdit::editChanged, this, [this] {
        UpdateButtons();
        search_->SetQuery(EntryText());
    });
    connect(search_, &CDialSearchList::numberChosen, this, &CDialDlg::OnSearchChosen);
    connect(call_, &CColorButton::clicked, this, &CDialDlg::OnCall);
    connect(add_, &CGdipButton::clicked, this, &CDialDlg::OnAdd);
    connect(backspace_, &CGdipButton::clicked, this, &CDialDlg::Backspace);
    connect(clear_, &CGdipButton::clicked, this, &CDialDlg::ClearEntry);
    connect(switchOff_, &CGdipButton::clicked, this, &CDialDlg::OnSwitchOff);
    connect(switchOn_, &CGdipButton::clicked, this, &CDialDlg::OnSwitchOn);

    connect(registrationNotice_, &RegistrationNotice::failed, this, [this](int status) {
        if (registration_->Waiting()) return;  // the replacement tells its own outcome
        // From inside the engine's tick: the box waits for the event loop.
        QMetaObject::invokeMethod(
            this, [this, status] { ShowRegistrationFailure(status); }, Qt::QueuedConnection);
    });
    connect(registrationNotice_, &RegistrationNotice::cleared, this, [this] {
        if (registrationBox_) registrationBox_->close();
    });
    // A registration that failed at login is told as soon as the page exists.
    registrationNotice_->Watch(session_.services().pjsuaApp());

    // Keys are looked at before any control of the page handles them.
    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);

    resize(435, 610);  // the call page's right half
    UpdateButtons();
}

void CDialDlg::ShowRegistrationFailure(int status) {
    if (!registrationNotice_->Told() || registrationBox_) return;  // over already, or shown
    auto* box = new CDlgMessage(window());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->SetMessage(QStringLiteral("提示"), AccountRegistration::FailureText(status), true);
    registrationBox_ = box;
    box->open();
}

CDialDlg::~CDialDlg() {
    DestroyCallWindow();
}

QString CDialDlg::EntryText() const {
    return edit_->IsHintShown() ? QString() : edit_->text();
}

void CDialDlg::UpdateButtons() {
    const bool real = !EntryText().isEmpty();
    call_->setEnabled(real && !inCall_);
    add_->setEnabled(real);
    backspace_->setEnabled(real);
    clear_->setVisible(real);
    edit_->SetMargins(real ? 0 : kHintIndent, 0);
}

void CDialDlg::PlayTone(QChar digit) {
    if (PjsuaApp* engine = session_.services().pjsuaApp())
        engine->PjsuaPlayDigits(std::string(1, digit.toLatin1()));
}

void CDialDlg::InsertDigit(int digit) {
    edit_->setFocus();
    const QChar ch = QChar('0' + digit);
    QString text = EntryText();
    if (text.size() > kLimit) return;
    int start = edit_->selectionStart();
    int end = edit_->selectionEnd();
    int caret = edit_->cursorPosition();
    if (edit_->IsHintShown()) start = end = caret = 0;
    int next;
    if (start >= 0 && start < end) {
        text.replace(start, end - start, ch);
        next = start + 1;
    } else if (caret >= text.size()) {
        text.append(ch);
        next = text.size();
    } else {
        text.insert(caret, ch);
        next = caret + 1;
    }
    edit_->setText(text);
    edit_->setCursorPosition(next);
    UpdateButtons();
    PlayTone(ch);
}

void CDialDlg::Backspace() {
    edit_->setFocus();
    if (edit_->IsHintShown()) return;
    QString text = edit_->text();
    const int start = edit_->selectionStart();
    const int end = edit_->selectionEnd();
    int caret = edit_->cursorPosition();
    if (start >= 0 && start < end) {
        text.remove(start, end - start);
        caret = start;
    } else {
        if (caret <= 0) return;
        text.remove(caret - 1, 1);
        --caret;
    }
    edit_->setText(text);
    edit_->setCursorPosition(qMin(caret, int(edit_->text().size())));
    UpdateButtons();
}

void CDialDlg::ClearEntry() {
    edit_->setText(QString());
    edit_->setFocus();
    clear_->hide();
    UpdateButtons();
}

void CDialDlg::ShowMessage(const QString& text) {
    CDlgMessage box(this);
    box.SetMessage(QStringLiteral("提示"), text, true);
    box.exec();
}

bool CDialDlg::Confirm(const QString& text) {
    CDlgMessage box(this);
    box.SetMessage(QStringLiteral("提示"), text, false, QStringLiteral("是"), QStringLiteral("否"));
    return box.exec() == CDlgMessage::Ok;
}

bool CDialDlg::CheckNumber(const QString& number) {
    const std::string text = number.toStdString();
    if (IsMobileNumber(text) || IsLandlineNumber(text)) return true;
    ShowMessage(QStringLiteral("号码格式不正确"));
    edit_->setFocus();
    return false;
}

void CDialDlg::OnCall() {
    const QString number = EntryText();
    if (CheckNumber(number)) PlaceCall(number);
}

// A row of the search list: called as if typed, through the call button's checks.
void CDialDlg::OnSearchChosen(const QString& number) {
    search_->Dismiss();
    edit_->setFocus();
    if (!inCall_ && CheckNumber(number)) PlaceCall(number);
}

void CDialDlg::OnAdd() {
    const QString number = EntryText();
    if (CheckNumber(number)) emit addToContactRequested(number);
}

void CDialDlg::DestroyCallWindow() {
    delete callWindow_.data();
    callWindow_.clear();
}

// The current window gives way to a new call. One whose call has not ended yet
// stays, hidden, to record that end; OnCallFinished removes it afterwards.
void CDialDlg::RetireCallWindow() {
    CDialingDlg* window = callWindow_.data();
    callWindow_.clear();
    if (window == nullptr) return;
    if (window->CallEnded()) {
        delete window;
        return;
    }
    window->hide();
    retired_.emplace_back(window);
}

bool CDialDlg::CallInProgress() const {
    return inCall_ && callWindow_ != nullptr && !callWindow_->CallEnded();
}

int CDialDlg::PlaceCall(const QString& number) {
    const DialString dial = MakeDialString(number.toStdString(), session_.userSettings().areaCode);
    if (dial.outcome == DialOutcome::AreaCodeMissing) {
        ShowMessage(QStringLiteral("固话请加上区号，可以在用户中心页面中设置区号"));
        return -1;
    }
    // Every caller checks the number first; one that slipped through would dial an empty string.
    if (dial.outcome != DialOutcome::Ok) {
        ShowMessage(QStringLiteral("号码格式不正确"));
        return -1;
    }
    if (CallInProgress() && !Confirm(QStringLiteral("当前正在通话，是否挂断并呼叫%1？").arg(number)))
        return -1;
    RetireCallWindow();
    // The call's parent is the dial pad: a location that arrives after the window
    // has gone still reaches the history.
    auto* window = new CDialingDlg(new Call(session_.services().pjsuaApp(), session_.contactDb(),
                                            session_.services().serverRequest(), this),
                                   this);
    callWindow_ = window;
    connect(window, &CDialingDlg::callFinished, this, &CDialDlg::OnCallFinished, Qt::QueuedConnection);
    connect(window, &CDialingDlg::accountInfoRequested, this, &CDialDlg::accountInfoRequested);
    connect(window, &CDialingDlg::historyChanged, this, &CDialDlg::historyChanged);
    window->show();

    PjsuaApp* engine = session_.services().pjsuaApp();
    if (engine != nullptr) engine->PjsuaHangup();
    window->SetCallNumber(number);
    const int status = engine != nullptr ? engine->PjsuaStartCall(dial.text) : PjsuaApp::kStatusNotRunning;
    if (status != 0) {
        DestroyCallWindow();
        inCall_ = false;
        switchOff_->setEnabled(true);
        switchOn_->setEnabled(true);
        UpdateButtons();
        // Whatever the engine refused, the user is told: never a window that just closes.
        if (status == PjsuaApp::kStatusNoDefaultAudioDevice)
            ShowMessage(QStringLiteral("找不到默认音频设备"));
        else
            ShowMessage(QStringLiteral("呼叫失败，请稍后再试（%1）").arg(status));
        return status;
    }
    window->SetCallId(engine->CallId());
    inCall_ = true;
    call_->setEnabled(false);
    switchOff_->setEnabled(false);
    switchOn_->setEnabled(false);
    return 0;
}

void CDialDlg::OnCallFinished(CDialingDlg* window) {
    // A window replaced by a newer call reports once its end is recorded: it goes.
    for (auto it = retired_.begin(); it != retired_.end();) {
        if (it->isNull() || it->data() == window) {
            delete it->data();
            it = retired_.erase(it);
        } else {
            ++it;
        }
    }
    if (window == nullptr || window != callWindow_.data()) return;
    inCall_ = false;
    switchOff_->setEnabled(true);
    switchOn_->setEnabled(true);
    DestroyCallWindow();
    UpdateButtons();
}

void CDialDlg::SetDisplayAvailable(bool available) {
    displayAvailable_ = available;
    ShowSwitch();
    update();
}

void CDialDlg::ShowSwitch() {
    const bool enabled = session_.displayEnabled();
    switchOff_->setVisible(displayAvailable_ && enabled);
    switchOn_->setVisible(displayAvailable_ && !enabled);
}

void CDialDlg::SwitchCallerId(bool enabled) {
    registration_->Replace(session_.services().pjsuaApp(), [this, enabled] {
        const bool added = session_.SwitchCallerId(enabled);
        ShowSwitch();
        return added;
    });
}

void CDialDlg::OnSwitchOff() {
    if (!displayAvailable_ || !Confirm(QStringLiteral("是否关闭去电显号功能？"))) return;
    SwitchCallerId(false);
}

void CDialDlg::OnSwitchOn() {
    if (!displayAvailable_ || !Confirm(QStringLiteral("是否开启去电显号功能？"))) return;
    SwitchCallerId(true);
}

bool CDialDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            const QString chosen = search_->SelectedNumber();
            if (!chosen.isEmpty())
                OnSearchChosen(chosen);
            else if (!EntryText().isEmpty())
                OnCall();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            search_->Dismiss();
            return true;
        }
        if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) &&
            search_->MoveSelection(key->key() == Qt::Key_Up ? -1 : 1))
            return true;
        const QString text = key->text();
        if (text.size() == 1 && text[0] >= QChar('0') && text[0] <= QChar('9')) {
            // The entry types the digit itself; anywhere else on the pad (a key
            // button with the focus, say) the digit goes in as its button puts it.
            if (watched == edit_) {
                PlayTone(text[0]);
            } else {
                InsertDigit(text[0].digitValue());
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CDialDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.fillRect(QRect(0, 54, width(), 1), QColor(214, 214, 214));
    if (!displayAvailable_) painter.drawImage(QRect(15, 7, 40, 40), Skin::Picture(209));
}

void CDialDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout();
}

void CDialDlg::Layout() {
    const int w = width();
    const int h = height();
    switchOff_->setGeometry(15, 7, 40, 40);
    switchOn_->setGeometry(15, 7, 40, 40);
    edit_->setGeometry(70, 13, w - 35 - 70, 30);
    clear_->setGeometry(w - 33, 14, 28, 28);
    CGdipButton* grid[12] = {keys_[1], keys_[2], keys_[3], keys_[4], keys_[5], keys_[6],
                             keys_[7], keys_[8], keys_[9], add_,     keys_[0], backspace_};
    for (int i = 0; i < 12; ++i) grid[i]->setGeometry(i % 3 * 145, 55 + i / 3 * 60, 145, 60);
    const int gridBottom = 55 + 4 * 60;
    call_->setGeometry(15, gridBottom + 10, w - 30, 45);
    tariff_->setGeometry(25, h - 33, w - 5 - 25, 23);
    // The suggestions take the band between the call button and the tariff line: the
    // keys and the call button stay where they are, uncovered, while they show.
    const int listTop = call_->geometry().bottom() + 1 + kListGap;
    const int listRoom = tariff_->geometry().top() - kListGap - listTop;
    search_->SetMaxVisibleRows((listRoom - 2) / CDialSearchList::kRowHeight);
    search_->setGeometry(15, listTop, w - 30, search_->height());
}
