#include "DialingDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <exception>

#include "CallQualityIndicator.h"
#include "ColorButton.h"
#include "DlgMicrophone.h"
#include "ErrorLog.h"
#include "GdipButton.h"
#include "PjsuaApp.h"
#include "QuelmiApp.h"
#include "ServerRequest.h"
#include "ServiceTask.h"
#include "ServiceTypes.h"
#include "Skin.h"
#include "StaticEx.h"
#include "stores/ContactStore.h"
#include "stores/HistoryStore.h"

namespace {
const char kModule[] = "DialingDlg";
const QColor kGrey(72, 72, 72);

CStaticEx* CentredLine(QWidget* parent, const QColor& colour, int height) {
    auto* line = new CStaticEx(QString(), parent);
    line->SetTextColor(colour);
    line->SetTextFont(height);
    line->SetWhiteBackground();
    line->setAlignment(Qt::AlignCenter);
    return line;
}

PjsuaApp* Engine() {
    CQuelmiApp* app = CQuelmiApp::Instance();
    return app != nullptr ? app->pjsuaApp() : nullptr;
}
}  // namespace

CDialingDlg::CDialingDlg(QWidget* parent)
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
      speakerPopup_(new CDlgMicrophone(this)) {
    setWindowTitle(QStringLiteral("正在呼叫"));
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

    durationTimer_.setInterval(1000);
    finishTimer_.setInterval(2000);
    finishTimer_.setSingleShot(true);
    connect(&durationTimer_, &QTimer::timeout, this, &CDialingDlg::OnDurationTick);
    connect(&finishTimer_, &QTimer::timeout, this, [this] { emit callFinished(this); });
    connect(hangup_, &CColorButton::clicked, this, [this] {
        hungUp_ = true;
        if (PjsuaApp* engine = Engine()) engine->PjsuaHangup();
    });
    connect(minimize_, &CGdipButton::clicked, this, &QWidget::showMinimized);
    connect(speaker_, &CGdipButton::clicked, this, &CDialingDlg::OnSpeakerMute);
    connect(unmute_, &CGdipButton::clicked, this, &CDialingDlg::OnSpeakerUnmute);
    connect(micPopup_, &CDlgMicrophone::volumeChanged, this, &CDialingDlg::OnVolume);
    connect(speakerPopup_, &CDlgMicrophone::volumeChanged, this, &CDialingDlg::OnVolume);
    if (PjsuaApp* engine = Engine()) {
        connect(engine, &PjsuaApp::callState, this, &CDialingDlg::OnCallState);
        connect(engine, &PjsuaApp::networkReachableChanged, this, &CDialingDlg::OnNetworkReachable);
    }

    // The volume popups follow the pointer over the whole thread.
    qApp->installEventFilter(this);

    resize(550, 450);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
}

CDialingDlg::~CDialingDlg() {
    qApp->removeEventFilter(this);
}

void CDialingDlg::SetCallNumber(const QString& number) {
    try {
        failure_->hide();
        duration_->hide();
        title_->setText(QStringLiteral("正在呼叫") + number);
        calledNumber_ = number.toStdString();
        const std::optional<NumberOwner> owner =
            ContactStore(CQuelmiApp::Instance()->contactDb).FindByNumber(calledNumber_);
        ++lookup_;  // a location still on its way for an earlier number is not this one's
        if (!owner) {
            calledName_.clear();
            calledCity_.clear();
            if (ServerRequest* request = CQuelmiApp::Instance()->serverRequest()) {
                if (ServerRequest::LocatesByService(calledNumber_)) {
                    LocateLater(*request);
                } else {
                    LocationInfo info;  // the area-code table: no network
                    request->GetLocating(calledNumber_, info);
                    calledCity_ = info.city;
                }
            }
        } else {
            calledCity_ = owner->city;
            calledName_ = owner->name;
        }
        ShowCalled();
    } catch (...) {
        QUELMI_LOG(kModule, "SetCallNumber function exception");
    }
}

void CDialingDlg::ShowCalled() {
    const QString number = QString::fromStdString(calledNumber_);
    if (!calledName_.empty()) {
        name_->setText(QString::fromStdString(calledName_));
        city_->setText(number + QStringLiteral(" ") + QString::fromStdString(calledCity_));
    } else {
        name_->setText(number);
        city_->setText(QString::fromStdString(calledCity_));
    }
}

// A mobile number's location comes from the location service, off the GUI
// thread: the call is placed at once and the location filled in when it
// arrives. The answer goes to the dial pad, which outlives this window: if the
// window has gone (its call ended), the history row still gets the location.
void CDialingDlg::LocateLater(const ServerRequest& request) {
    QPointer<CDialingDlg> self(this);
    QObject* receiver = parent() != nullptr ? parent() : this;
    const int lookup = lookup_;
    const std::string number = calledNumber_;
    ServiceTask::Run<std::string>(
        receiver, request,
        [number](ServerRequest& service) {
            LocationInfo info;
            service.GetLocating(number, info);
            return info.city;
        },
        [self, receiver, lookup, number](const std::string& city) {
            if (city.empty()) return;
            if (self) {
                if (self->lookup_ == lookup) self->OnLocation(city);
                return;
            }
            CQuelmiApp* app = CQuelmiApp::Instance();
            if (app != nullptr && HistoryStore(app->contactDb).FillCity(std::string(), number, city))
                QMetaObject::invokeMethod(receiver, "historyChanged");
        });
}

void CDialingDlg::OnLocation(const std::string& city) {
    calledCity_ = city;
    ShowCalled();
    if (historyWritten_ &&
        HistoryStore(CQuelmiApp::Instance()->contactDb).FillCity(calledName_, calledNumber_, calledCity_))
        emit historyChanged();
}

QString CDialingDlg::EndStatusText(int lastStatus) {
    return lastStatus == 200 || lastStatus == 487 ? QStringLiteral("通话结束") : QStringLiteral("呼叫结束");
}

QString CDialingDlg::FailureText(int lastStatus, const QString& reasonPhrase) {
    switch (lastStatus) {
        case 200:
        case 487:
            return QStringLiteral("挂断电话，通话结束");
        case 401:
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
    return QString::asprintf("%02d:%02d:%02d", seconds / 3600, seconds % 3600 / 60, seconds % 60);
}

void CDialingDlg::OnCallState(const CallInfo& info) {
    // An outgoing call reports "calling" first; adopt its id if the dial pad has not told it yet.
    if (callId_ < 0 && info.state == CallStateCode::kCalling) callId_ = info.id;
    if (info.id != callId_) return;
    QString statusText;
    QString failureText;
    switch (info.state) {
        case CallStateCode::kCalling:
            callActive_ = true;
            hungUp_ = false;
            if (PjsuaApp* engine = Engine()) OnNetworkReachable(engine->NetworkReachable());
            statusText = QStringLiteral("正在呼叫...");
            break;
        case CallStateCode::kIncoming:
            statusText = QStringLiteral("Incoming call");
            break;
        case CallStateCode::kEarly:
            statusText = QStringLiteral("等待对方接听...");
            recordHistory_ = true;
            startTime_ =
                QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
            break;
        case CallStateCode::kConnecting:
            statusText = QStringLiteral("connecting");
            break;
        case CallStateCode::kConfirmed:
            statusText = QStringLiteral("正在通话...");
            StartDuration();
            ApplyLevels();
            break;
        case CallStateCode::kDisconnected:
            statusText = EndStatusText(info.last_status);
            // A call the engine had to give up while the network was away says so.
            failureText = networkLost_ && !hungUp_
                              ? NetworkEndText()
                              : FailureText(info.last_status, QString::fromStdString(info.last_status_text));
            callActive_ = false;
            networkLost_ = false;
            QUELMI_LOG(kModule, info.last_status_text);
            EndTimer();
            break;
        default:
            break;
    }
    if (!failureText.isEmpty()) {
        failure_->setText(failureText);
        failure_->show();
    }
    if (!statusText.isEmpty()) status_->setText(statusText);
}

void CDialingDlg::OnNetworkReachable(bool reachable) {
    if (!callActive_) return;
    networkLost_ = !reachable;
    if (networkLost_) {
        qualityNotice_->setText(NetworkLostText());
        qualityNotice_->show();
    } else {
        // The call goes on; a poor call's notice comes back with its next reading.
        qualityNotice_->hide();
    }
}

void CDialingDlg::StartDuration() {
    seconds_ = 0;
    qualityWatch_.Reset();
    failure_->hide();
    duration_->setText(QStringLiteral("通话时长：") + DurationText(0));
    duration_->show();
    finishTimer_.stop();
    durationTimer_.start();
}

void CDialingDlg::OnDurationTick() {
    ++seconds_;
    duration_->setText(QStringLiteral("通话时长：") + DurationText(seconds_));
    if (PjsuaApp* engine = Engine()) OnQualitySample(engine->CurrentCallQuality());
}

void CDialingDlg::OnQualitySample(const CallQualitySample& sample) {
    qualityWatch_.Feed(sample);
    quality_->SetRating(qualityWatch_.Rating(), qualityWatch_.Bars());
    if (networkLost_) {
        // The lost network's notice stays until the network is back.
    } else if (qualityWatch_.Poor()) {
        qualityNotice_->setText(QString::fromStdString(qualityWatch_.NoticeText()));
        qualityNotice_->show();
    } else {
        qualityNotice_->hide();
    }
}

void CDialingDlg::ApplyLevels() {
    PjsuaApp* engine = Engine();
    if (engine == nullptr) return;
    const float speaker = engine->SpeakerLevel();
    const float mic = engine->MicLevel();
    engine->PjsuaSetSpeakerMuted(speakerMuted_);
    engine->PjsuaSetSpeakerLevel(speaker);
    engine->PjsuaSetMicLevel(micMuted_ ? 0.0f : mic);
    speakerPopup_->SetLevel(static_cast<int>(speaker * 100));
    micPopup_->SetLevel(static_cast<int>(mic * 100));
}

void CDialingDlg::EndTimer() {
    try {
        durationTimer_.stop();
        finishTimer_.start();
        qualityWatch_.Reset();
        quality_->SetRating(-1.0f, 0);
        qualityNotice_->hide();
        if (seconds_ > 0) emit accountInfoRequested();
        if (recordHistory_) WriteHistory();
        seconds_ = 0;
    } catch (...) {
        QUELMI_LOG(kModule, "EndTimer function exception");
    }
}

void CDialingDlg::WriteHistory() {
    HistoryStore(CQuelmiApp::Instance()->contactDb)
        .RecordCall(calledName_, calledNumber_, calledCity_, startTime_,
                    DurationText(seconds_).toStdString());
    historyWritten_ = true;
    emit historyChanged();
    recordHistory_ = false;
}

void CDialingDlg::OnVolume(CDlgMicrophone* popup, int level) {
    PjsuaApp* engine = Engine();
    if (engine == nullptr) return;
    if (popup == micPopup_)
        engine->PjsuaSetMicLevel(level * 0.01f);
    else if (popup == speakerPopup_)
        engine->PjsuaSetSpeakerLevel(level * 0.01f);
}

void CDialingDlg::OnSpeakerMute() {
    speakerMuted_ = true;
    // Silent without touching the kept level, which the next call starts with.
    if (PjsuaApp* engine = Engine()) engine->PjsuaSetSpeakerMuted(true);
    unmute_->show();
    speaker_->hide();
}

void CDialingDlg::OnSpeakerUnmute() {
    speakerMuted_ = false;
    const int level = speakerPopup_->SliderLevel();
    speakerPopup_->SetLevel(level);
    if (PjsuaApp* engine = Engine()) {
        engine->PjsuaSetSpeakerMuted(false);
        engine->PjsuaSetSpeakerLevel(level * 0.01f);
    }
    speaker_->show();
    unmute_->hide();
}

void CDialingDlg::TrackPopup(const QPoint& globalPos, CGdipButton* button, CDlgMicrophone* popup, bool muted,
                             bool& shown) {
    const QRect buttonRect(button->mapToGlobal(QPoint(0, 0)), button->size());
    const QRect popupRect(popup->mapToGlobal(QPoint(0, 0)), popup->size());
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
    switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease: {
            const QPoint pos = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            TrackPopup(pos, mic_, micPopup_, micMuted_, micShown_);
            TrackPopup(pos, speaker_->isVisible() ? speaker_ : unmute_, speakerPopup_, speakerMuted_,
                       speakerShown_);
            break;
        }
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void CDialingDlg::closeEvent(QCloseEvent* event) {
    hungUp_ = true;
    if (PjsuaApp* engine = Engine()) engine->PjsuaHangup();
    QWidget::closeEvent(event);
}

void CDialingDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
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
    const int left = (w - 300) / 2;
    status_->setGeometry(left, 80, 300, 30);
    name_->setGeometry(left, 110, 300, 40);
    city_->setGeometry(left, 155, 300, 30);
    duration_->setGeometry(left, 185, 300, 30);
    failure_->setGeometry(left, 215, 300, 30);
    qualityNotice_->setGeometry(left, 245, 300, 30);
    quality_->setGeometry(w - 45, 40, 30, 18);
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
    drag_.Press(this, event);
}

void CDialingDlg::mouseMoveEvent(QMouseEvent* event) {
    drag_.Move(this, event);
}

void CDialingDlg::mouseReleaseEvent(QMouseEvent*) {
    drag_.Release();
}
