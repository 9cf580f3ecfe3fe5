#pragma once

#include <QPoint>
#include <QTimer>
#include <QWidget>
#include <string>
#include "WindowDrag.h"

#include "CallInfo.h"
#include "CallQuality.h"

class AccountSession;
class CallQualityIndicator;
class CColorButton;
class CDlgMicrophone;
class CGdipButton;
class CStaticEx;
class ServerRequest;

// The window of one outgoing call: whom it calls, the call's progress, the
// failure reason, the running duration, hang-up, minimise, speaker mute and the
// two volume popups. When the call ends it records it in the call history and,
// two seconds later, asks the dial pad to remove it.
//
// It follows only its own call: state records of any other call id (a stray
// incoming call, a call of an earlier window) are ignored.
class CDialingDlg : public QWidget {
    Q_OBJECT
public:
    explicit CDialingDlg(AccountSession& session, QWidget* parent = nullptr);
    ~CDialingDlg() override;

    void SetCallNumber(const QString& number);
    // The engine's id of the call this window shows; records of other ids are ignored.
    void SetCallId(int id) { callId_ = id; }
    int CallId() const { return callId_; }

    // Controls and state, read by tests.
    CStaticEx* TitleLine() const { return title_; }
    CStaticEx* StatusLine() const { return status_; }
    CStaticEx* NameLine() const { return name_; }
    CStaticEx* CityLine() const { return city_; }
    CStaticEx* DurationLine() const { return duration_; }
    CStaticEx* FailureLine() const { return failure_; }
    CStaticEx* QualityNotice() const { return qualityNotice_; }
    CallQualityIndicator* QualityIndicator() const { return quality_; }
    CColorButton* HangupButton() const { return hangup_; }
    CGdipButton* MicButton() const { return mic_; }
    CGdipButton* SpeakerButton() const { return speaker_; }
    CGdipButton* UnmuteButton() const { return unmute_; }
    CDlgMicrophone* MicPopup() const { return micPopup_; }
    CDlgMicrophone* SpeakerPopup() const { return speakerPopup_; }
    const std::string& CalledName() const { return calledName_; }
    const std::string& CalledCity() const { return calledCity_; }
    int Seconds() const { return seconds_; }
    bool SpeakerMuted() const { return speakerMuted_; }
    // The call has ended; the window waits to be removed.
    bool CallEnded() const { return finishTimer_.isActive(); }

    // Status and failure texts at disconnection for a final SIP status.
    static QString EndStatusText(int lastStatus);
    static QString FailureText(int lastStatus, const QString& reasonPhrase);
    static QString NetworkLostText() { return QStringLiteral("网络已断开，正在等待网络恢复..."); }
    static QString NetworkEndText() { return QStringLiteral("网络中断，通话结束"); }
    static QString DurationText(int seconds);

public slots:
    // _WM_CALLSTATE (2304).
    void OnCallState(const CallInfo& info);
    // One tick of the duration timer.
    void OnDurationTick();
    // One reading of the call's quality (taken at each tick of the duration timer).
    void OnQualitySample(const CallQualitySample& sample);
    // The engine lost the network (false) or has it back (true).
    void OnNetworkReachable(bool reachable);

signals:
    // _WM_CALLFINISHED (1536): two seconds after the end; the dial pad removes the window.
    void callFinished(CDialingDlg* window);
    // _WM_ACCOUNTINFO (2307): an answered call ended; the account page reloads the balance.
    void accountInfoRequested();
    // The history was written; the history page reloads its list.
    void historyChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AccountSession& session_;
    void Layout();
    void StartDuration();
    void ApplyLevels();
    void EndTimer();
    void WriteHistory();
    void ShowCalled();
    void LocateLater(const ServerRequest& request);
    void OnLocation(const std::string& city);
    void OnVolume(CDlgMicrophone* popup, int level);
    void OnSpeakerMute();
    void OnSpeakerUnmute();
    void TrackPopup(const QPoint& globalPos, CGdipButton* button, CDlgMicrophone* popup, bool muted,
                    bool& shown);

    CStaticEx* title_;
    CGdipButton* minimize_;
    CStaticEx* status_;
    CStaticEx* name_;
    CStaticEx* city_;
    CStaticEx* duration_;
    CStaticEx* failure_;
    CStaticEx* qualityNotice_;
    CallQualityIndicator* quality_;
    CGdipButton* mic_;
    CGdipButton* speaker_;
    CGdipButton* unmute_;
    CColorButton* hangup_;
    CColorButton* keypad_;
    CDlgMicrophone* micPopup_;
    CDlgMicrophone* speakerPopup_;
    QTimer durationTimer_;  // timer 100
    QTimer finishTimer_;    // timer 101

    int callId_ = -1;
    std::string calledNumber_;
    std::string calledName_;
    std::string calledCity_;
    std::string startTime_;
    bool recordHistory_ = false;
    bool historyWritten_ = false;  // this call's history row exists
    int lookup_ = 0;               // counts SetCallNumber: only the latest location applies
    int seconds_ = 0;
    bool speakerMuted_ = false;
    bool micMuted_ = false;
    bool micShown_ = false;
    bool speakerShown_ = false;
    CallQualityWatch qualityWatch_;
    bool callActive_ = false;   // from dialling until the end
    bool networkLost_ = false;  // the engine has no network during this call
    bool hungUp_ = false;       // the user ended this call
    WindowDrag drag_;
};
