#pragma once

#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <string>
#include "controls/WindowDrag.h"

#include "call/Call.h"
#include "telephony/CallInfo.h"
#include "telephony/CallQuality.h"

class CallQualityIndicator;
class CColorButton;
class CDlgMicrophone;
class CGdipButton;
class CStaticEx;

// The window of one outgoing call: it shows a Call (whom it calls, the call's
// progress, the failure reason, the running duration) and hands it the user's
// hang-up, speaker mute and the two volume popups' levels; minimise is its own.
// When the call has ended (and recorded itself), the window asks the dial pad,
// two seconds later, to remove it.
class CDialingDlg : public QWidget {
    Q_OBJECT
public:
    // Shows `call` and takes it over: the call goes with the window.
    explicit CDialingDlg(Call* call, QWidget* parent = nullptr);
    ~CDialingDlg() override;

    void SetCallNumber(const QString& number);
    // The engine's id of the call this window shows; records of other ids are ignored.
    void SetCallId(int id) { call_->SetId(id); }
    int CallId() const { return call_->Id(); }
    Call* CallShown() const { return call_; }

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
    const std::string& CalledName() const { return call_->Name(); }
    const std::string& CalledCity() const { return call_->City(); }
    int Seconds() const { return call_->Seconds(); }
    bool SpeakerMuted() const { return call_->SpeakerMuted(); }
    // The call has ended; the window waits to be removed.
    bool CallEnded() const { return finishTimer_.isActive(); }

    // Status and failure texts at disconnection for a final SIP status.
    static QString EndStatusText(int lastStatus);
    static QString FailureText(int lastStatus, const QString& reasonPhrase);
    static QString NetworkLostText() { return QStringLiteral("网络已断开，正在等待网络恢复..."); }
    static QString NetworkEndText() { return QStringLiteral("网络中断，通话结束"); }
    static QString HistoryFailedText() { return QStringLiteral("通话记录保存失败，稍后将重试"); }
    static QString DurationText(int seconds);

public slots:
    // _WM_CALLSTATE (2304), handed to the call.
    void OnCallState(const CallInfo& info) { call_->OnCallState(info); }
    // One tick of the call's duration.
    void OnDurationTick() { call_->OnDurationTick(); }
    // One reading of the call's quality (taken at each tick of the duration).
    void OnQualitySample(const CallQualitySample& sample) { call_->OnQualitySample(sample); }
    // The engine lost the network (false) or has it back (true).
    void OnNetworkReachable(bool reachable) { call_->OnNetworkReachable(reachable); }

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
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Layout();
    void ShowCalled();
    void ShowState(const CallInfo& info, bool networkEnded);
    void ShowLevels(int speaker, int mic);
    void ShowSeconds(int seconds);
    void ShowQuality();
    void ShowNetwork(bool lost);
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
    QTimer finishTimer_;  // timer 101

    QPointer<Call> call_;
    bool micMuted_ = false;  // there is no microphone mute
    bool micShown_ = false;
    bool speakerShown_ = false;
    bool historyFailed_ = false;  // the call could not write its history row
    WindowDrag drag_;
};
