/*
 * Runs the window of one call over a Call it owns. Hang-up, mute and the volume popups call
 * straight into the Call, and the Call's signals come back to the Show* slots that update the text
 * lines and buttons. A disconnection starts a two-second single-shot timer whose timeout emits
 * callFinished, leaving removal to the receiver. An application-wide event filter opens and closes
 * the volume popups as the pointer moves, and Layout places every child at fixed offsets.
 */
#include "calls/DialingDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "calls/CallQualityIndicator.h"
#include "calls/DlgMicrophone.h"
#include "controls/ColorButton.h"
#include "controls/GdipButton.h"
#include "controls/Skin.h"
#include "controls/StaticEx.h"
#include "controls/WindowPlace.h"
#include "stores/ContactStore.h"
#include "stores/HistoryStore.h"

namespace {
const QColor kGrey(72, 72, 72);

// Builds one centred text line on a white background, parented to the window so Qt deletes it with
// the window.
CStaticEx* CentredLine(QWidget* parent, const QColor& colour, int height) {
    auto* line = new CStaticEx(QString(), parent);
    line->SetTextColor(colour);
    line->SetTextFont(height);
    line->SetWhiteBackground();
    line->setAlignment(Qt::AlignCenter);
    return line;
}
}  // namespace

CDialingDlg::CDialingDlg(Call* call, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      title_(new CStaticEx(QString(), this)),
      minimize_(new CGdipButton(this)),
      status_(CentredLine(this, kGrey, 16)),
      name_(CentredLine(this, QColor(132, 29, 136), 36)),
      city_(CentredLine(this, kGrey, 16)),
      duration_(CentredLine(this, QColor(0, 152, 74), 16)),
      failure_(CentredLine(this, QColor(255, 0, 0), 16)),
      qualityNotice_(CentredLine(this, QColor(230, 110, 0), 14)),
      quality_(new CallQualityIndicator(this)),
      mic_(new CGdipButton(this)),
      speaker_(new CGdipButton(this)),
      unmute_(new CGdipButton(this)),
      hangup_(new CColorButton(QStringLiteral("挂断"), this)),
      keypad_(new CColorButton(QStringLiteral("键盘"), this)),
      micPopup_(new CDlgMicrophone(this)),
      speakerPopup_(new CDlgMicrophone(this)),
      call_(call) {
    setWindowTitle(QStringLiteral("正在呼叫"));
    // Closing does not delete the window; it stays until whoever handles callFinished removes it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    title_->SetTextColor(Qt::white);
    title_->SetTextFont(14);
    minimize_->SetImage(195);
    minimize_->SetToolTipText(QStringLiteral("最小化"));
    mic_->SetImage(233);
    speaker_->SetImage(231);
    speaker_->SetToolTipText(QStringLiteral("静音"));
    unmute_->SetImage(232);
    unmute_->SetToolTipText(QStringLiteral("取消静音"));
    unmute_->hide();
    mic_->setAccessibleName(QStringLiteral("麦克风"));
    mic_->setAccessibleDescription(QStringLiteral("麦克风音量"));
    hangup_->SetBkColors(QColor(165, 53, 54), QColor(206, 67, 69), QColor(120, 40, 41),
                         QColor(187, 187, 187));
    hangup_->SetBkColor(CColorButton::Disabled, QColor(103, 103, 103));
    hangup_->SetTextColor(Qt::white);
    hangup_->SetCentered(true);
    hangup_->SetRightText(QString());
    hangup_->SetCaptionFont(16);
    // There is no in-call keypad: no tones are sent during a call.
    keypad_->hide();
    keypad_->setEnabled(false);
    duration_->hide();
    failure_->hide();
    qualityNotice_->hide();
    micPopup_->hide();
    speakerPopup_->hide();

    // CallEnded reads true during these two seconds after the disconnected state.
    finishTimer_.setInterval(2000);
    finishTimer_.setSingleShot(true);
    connect(&finishTimer_, &QTimer::timeout, this, [this] { emit callFinished(this); });
    // Escape and closing the window end in this same Hangup.
    connect(hangup_, &CColorButton::clicked, call_, &Call::Hangup);
    connect(minimize_, &CGdipButton::clicked, this, &QWidget::showMinimized);
    connect(speaker_, &CGdipButton::clicked, this, &CDialingDlg::OnSpeakerMute);
    connect(unmute_, &CGdipButton::clicked, this, &CDialingDlg::OnSpeakerUnmute);
    connect(micPopup_, &CDlgMicrophone::volumeChanged, this, &CDialingDlg::OnVolume);
    connect(speakerPopup_, &CDlgMicrophone::volumeChanged, this, &CDialingDlg::OnVolume);
    connect(call_, &Call::calledChanged, this, &CDialingDlg::ShowCalled);
    connect(call_, &Call::stateChanged, this, &CDialingDlg::ShowState);
    connect(call_, &Call::levelsApplied, this, &CDialingDlg::ShowLevels);
    connect(call_, &Call::secondsChanged, this, &CDialingDlg::ShowSeconds);
    connect(call_, &Call::qualityChanged, this, &CDialingDlg::ShowQuality);
    connect(call_, &Call::networkLostChanged, this, &CDialingDlg::ShowNetwork);
    connect(call_, &Call::accountInfoRequested, this, &CDialingDlg::accountInfoRequested);
    connect(call_, &Call::historyChanged, this, &CDialingDlg::historyChanged);
    // Only remembered here; ShowState shows the notice at disconnection if this signal came first.
    connect(call_, &Call::historyWriteFailed, this, [this] { historyFailed_ = true; });

    // The volume popups follow the pointer over the whole thread.
    qApp->installEventFilter(this);

    // A fixed size: tiling window managers float it instead of filling the screen.
    setFixedSize(550, 450);
    WindowPlace::OpenOverParent(this);
}

// The filter goes first so no event reaches a half-destroyed window; if the Call was deleted
// elsewhere, the QPointer is null and the delete does nothing.
CDialingDlg::~CDialingDlg() {
    qApp->removeEventFilter(this);
    delete call_.data();
}

void CDialingDlg::SetCallNumber(const QString& number) {
    // Lines from a previous attempt are hidden, and ShowCalled fills the name and city later on
    // calledChanged.
    failure_->hide();
    duration_->hide();
    title_->setText(QStringLiteral("正在呼叫") + number);
    call_->SetNumber(number.toStdString());  // shown when the call has found whom it calls
}

void CDialingDlg::ShowCalled() {
    const QString number = QString::fromStdString(call_->Number());
    const QString city = QString::fromStdString(call_->City());
    // With a name, the large line shows it and the small line reads "number city"; without one,
    // the number takes the large line and the city stands alone.
    if (!call_->Name().empty()) {
        name_->setText(QString::fromStdString(call_->Name()));
        city_->setText(number + QStringLiteral(" ") + city);
    } else {
        name_->setText(number);
        city_->setText(city);
    }
}

QString CDialingDlg::EndStatusText(int lastStatus) {
    // Only the final statuses 200 and 487 give the first text; every other status gives the
    // second.
    return lastStatus == 200 || lastStatus == 487 ? QStringLiteral("通话结束") : QStringLiteral("呼叫结束");
}

QString CDialingDlg::FailureText(int lastStatus, const QString& reasonPhrase) {
    switch (lastStatus) {
        case 200:
        case 487:
            return QStringLiteral("挂断电话，通话结束");
        case 401:
            // 401 shows the server's reason phrase as received, and unlisted statuses get the
            // generic text.
            return reasonPhrase;
        case 404:
            return QStringLiteral("号码不存在");
        case 480:
            return QStringLiteral("服务暂时不可用");
        case 486:
            return QStringLiteral("系统繁忙，请稍后再拨");
        case 500:
            return QStringLiteral("对方无人接听");
        case 603:
            return QStringLiteral("余额不足，通话结束");
        default:
            return QStringLiteral("呼叫失败");
    }
}

QString CDialingDlg::DurationText(int seconds) {
    // Hours do not wrap: 3725 s gives 1, 2 and 5, printed as 01:02:05. %02d is only a minimum
    // width, so 100 hours print three digits.
    return QString::asprintf("%02d:%02d:%02d", seconds / 3600, seconds % 3600 / 60, seconds % 60);
}

void CDialingDlg::ShowState(const CallInfo& info, bool networkEnded) {
    QString statusText;
    QString failureText;
    // Unlisted states leave both strings empty, so the checks after the switch change nothing.
    switch (info.state) {
        case CallStateCode::kCalling:
            statusText = QStringLiteral("正在呼叫...");
            break;
        case CallStateCode::kIncoming:
            statusText = QStringLiteral("Incoming call");
            break;
        case CallStateCode::kEarly:
            statusText = QStringLiteral("等待对方接听...");
            break;
        case CallStateCode::kConnecting:
            statusText = QStringLiteral("connecting");
            break;
        case CallStateCode::kConfirmed:
            statusText = QStringLiteral("正在通话...");
            failure_->hide();
            duration_->show();
            // Stopping the timer cancels a pending callFinished if a confirmed state follows a
            // disconnection.
            finishTimer_.stop();
            break;
        case CallStateCode::kDisconnected:
            statusText = EndStatusText(info.last_status);
            // A network loss overrides the status-based reason.
            failureText = networkEnded
                              ? NetworkEndText()
                              : FailureText(info.last_status, QString::fromStdString(info.last_status_text));
            finishTimer_.start();
            // A rating of -1 with no bars clears the indicator. The notice line is then taken over
            // by the history failure text or hidden, so no quality or network notice outlives the
            // call.
            quality_->SetRating(-1.0f, 0);
            qualityNotice_->setVisible(historyFailed_);
            if (historyFailed_) qualityNotice_->setText(HistoryFailedText());
            break;
        default:
            break;
    }
    // The failure line is hidden again only by a confirmed state or by SetCallNumber.
    if (!failureText.isEmpty()) {
        failure_->setText(failureText);
        failure_->show();
    }
    if (!statusText.isEmpty()) status_->setText(statusText);
}

void CDialingDlg::ShowNetwork(bool lost) {
    if (lost) {
        qualityNotice_->setText(NetworkLostText());
        qualityNotice_->show();
    } else {
        // The call goes on; a poor call's notice comes back with its next reading.
        qualityNotice_->hide();
    }
}

void CDialingDlg::ShowSeconds(int seconds) {
    duration_->setText(QStringLiteral("通话时长：") + DurationText(seconds));
}

void CDialingDlg::ShowQuality() {
    const CallQualityWatch& watch = call_->Quality();
    // The indicator always takes the reading; only the notice depends on the network state.
    quality_->SetRating(watch.Rating(), watch.Bars());
    if (call_->NetworkLost()) {
        // The lost network's notice stays until the network is back.
    } else if (watch.Poor()) {
        qualityNotice_->setText(QString::fromStdString(watch.NoticeText()));
        qualityNotice_->show();
    } else {
        qualityNotice_->hide();
    }
}

void CDialingDlg::ShowLevels(int speaker, int mic) {
    speakerPopup_->SetLevel(speaker);
    micPopup_->SetLevel(mic);
}

void CDialingDlg::OnVolume(CDlgMicrophone* popup, int level) {
    // Both popups share this slot and are told apart by pointer.
    if (popup == micPopup_)
        call_->SetMicLevel(level);
    else if (popup == speakerPopup_)
        call_->SetSpeakerLevel(level);
}

void CDialingDlg::OnSpeakerMute() {
    // The unmute button sits where the speaker button is (see Layout), so swapping their
    // visibility toggles one control; the speaker popup stays shut while muted.
    call_->MuteSpeaker();
    unmute_->show();
    speaker_->hide();
}

void CDialingDlg::OnSpeakerUnmute() {
    // The level comes back from the slider, and SetLevel stores it in the popup with volumeChanged
    // suppressed before the Call gets the same level.
    const int level = speakerPopup_->SliderLevel();
    speakerPopup_->SetLevel(level);
    call_->UnmuteSpeaker(level);
    speaker_->show();
    unmute_->hide();
}

void CDialingDlg::TrackPopup(const QPoint& globalPos, CGdipButton* button, CDlgMicrophone* popup, bool muted,
                             bool& shown) {
    const QRect buttonRect(button->mapToGlobal(QPoint(0, 0)), button->size());
    const QRect popupRect(popup->mapToGlobal(QPoint(0, 0)), popup->size());
    // Hovering the button opens the popup unless the channel is muted. While open, the popup stays
    // open for any point within its x span, from its top down to the button's top edge. Because
    // the popup lies right above the button, moving up into it keeps it open; anywhere else closes
    // it.
    if (buttonRect.contains(globalPos) && !muted) {
        popup->show();
        popup->raise();
        shown = true;
    } else if (shown && globalPos.x() >= popupRect.left() && globalPos.x() <= popupRect.right() &&
               globalPos.y() >= popupRect.top() && globalPos.y() <= buttonRect.top()) {
        // Still on the way from the button into the popup.
    } else {
        popup->hide();
        shown = false;
    }
}

bool CDialingDlg::eventFilter(QObject* watched, QEvent* event) {
    if (call_.isNull()) return QWidget::eventFilter(watched, event);  // going away with its dial pad
    switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease: {
            // As an application filter it sees every widget's mouse events, so it works in global
            // coordinates against the buttons' and popups' global rectangles.
            const QPoint pos = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            TrackPopup(pos, mic_, micPopup_, micMuted_, micShown_);
            // The speaker popup follows whichever of the speaker and unmute buttons is showing.
            TrackPopup(pos, speaker_->isVisible() ? speaker_ : unmute_, speakerPopup_, call_->SpeakerMuted(),
                       speakerShown_);
            break;
        }
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void CDialingDlg::keyPressEvent(QKeyEvent* event) {
    // Escape hangs up, as the button does.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        hangup_->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CDialingDlg::closeEvent(QCloseEvent* event) {
    // Any close hangs up first; the base handler then accepts, and with delete-on-close off the
    // window is only hidden.
    call_->Hangup();
    QWidget::closeEvent(event);
}

void CDialingDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // A 30-pixel purple band forms the title bar behind title_ and the minimise button.
    painter.fillRect(QRect(0, 0, width(), 30), Skin::Purple());
    painter.setPen(Skin::Purple());
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CDialingDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout();
}

void CDialingDlg::Layout() {
    const int w = width();
    const int h = height();
    title_->setGeometry(5, 5, 200, 25);
    minimize_->setGeometry(w - 26, 3, 24, 24);
    // A 300-pixel centred column, so in the 550-pixel window left is 125.
    const int left = (w - 300) / 2;
    status_->setGeometry(left, 80, 300, 30);
    name_->setGeometry(left, 110, 300, 40);
    city_->setGeometry(left, 155, 300, 30);
    duration_->setGeometry(left, 185, 300, 30);
    failure_->setGeometry(left, 215, 300, 30);
    qualityNotice_->setGeometry(left, 245, 300, 30);
    quality_->setGeometry(w - 45, 40, 30, 18);
    // The button row is 50 pixels above the bottom, at 400 in a 450-pixel window. Each 150-pixel
    // popup ends exactly at that row's top, over its button, which TrackPopup's corridor needs.
    const int top = h - 50;
    mic_->setGeometry(10, top, 60, 40);
    speaker_->setGeometry(70, top, 60, 40);
    unmute_->setGeometry(70, top, 60, 40);
    keypad_->setGeometry((w - 50) / 2, top, 50, 40);
    hangup_->setGeometry(w - 60, top, 50, 40);
    micPopup_->setGeometry(10, top - 150, 60, 150);
    speakerPopup_->setGeometry(70, top - 150, 60, 150);
}

void CDialingDlg::mousePressEvent(QMouseEvent* event) {
    // Drags on the frameless window's own background move it, and WindowDrag keeps the state
    // between press, move and release.
    drag_.Press(this, event);
}

void CDialingDlg::mouseMoveEvent(QMouseEvent* event) {
    drag_.Move(this, event);
}

void CDialingDlg::mouseReleaseEvent(QMouseEvent*) {
    drag_.Release();
}
