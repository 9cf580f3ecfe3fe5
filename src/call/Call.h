#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <string>

#include "telephony/CallInfo.h"
#include "telephony/CallQuality.h"

class PjsuaApp;
class ServerRequest;
class SqliteDB;

// One outgoing call as the program keeps it, from dialling to its end: whom it
// calls (the contact's name, the number's location), its state, its answered
// seconds and quality, and its row in the call history. The in-call window shows
// it and hands it the user's actions (hang-up, levels, speaker mute); there is no
// in-call keypad, so no keys are sent during a call.
//
// It follows only its own call: state records of any other call id (a stray
// incoming call, a call of an earlier window) are ignored.
//
// History: a call that rang (early state) or was answered is recorded when it ends. A write that
// fails is logged, announced (historyWriteFailed) and kept by PendingHistory (in
// memory and in a journal beside the address book): it is tried again before the
// next history write of any call on the same address book, when this call goes
// away, and now and then off the GUI thread, also after a restart.
//
// Everything runs on the thread that made it (the GUI thread). A number's
// location from the location service arrives later, off the GUI thread, to this
// object's parent (which should outlive it, as the dial pad does): when the call
// has gone by then, its history row still gets the location.
class Call : public QObject {
    Q_OBJECT
public:
    // `engine` and `locator` may be null (nothing is placed or looked up); the
    // engine may also go away during the call.
    Call(PjsuaApp* engine, SqliteDB& contactDb, ServerRequest* locator, QObject* parent = nullptr);
    ~Call() override;

    // Whom the call is to: the contact holding the number, else its location.
    void SetNumber(const std::string& number);
    // The engine's id of the call; records of other ids are ignored.
    void SetId(int id) { id_ = id; }
    int Id() const { return id_; }

    const std::string& Number() const { return number_; }
    const std::string& Name() const { return name_; }
    const std::string& City() const { return city_; }
    int Seconds() const { return seconds_; }
    bool Active() const { return active_; }
    bool NetworkLost() const { return networkLost_; }
    bool SpeakerMuted() const { return speakerMuted_; }
    const CallQualityWatch& Quality() const { return quality_; }

    // The user's actions.
    void Hangup();
    void SetMicLevel(int percent);
    void SetSpeakerLevel(int percent);
    void MuteSpeaker();
    void UnmuteSpeaker(int percent);

    // Rows of failed history writes still waiting to be written (all calls).
    static int PendingHistoryRows();

public slots:
    // A call-state record of the engine.
    void OnCallState(const CallInfo& info);
    // The engine lost the network (false) or has it back (true).
    void OnNetworkReachable(bool reachable);
    // One second of an answered call (the duration timer's tick).
    void OnDurationTick();
    // One reading of the call's quality (taken at each tick).
    void OnQualitySample(const CallQualitySample& sample);

signals:
    // Name or location changed.
    void calledChanged();
    // After the call has handled a record of its own call; `networkEnded` tells
    // a disconnection the engine gave up on while the network was away.
    void stateChanged(const CallInfo& info, bool networkEnded);
    // The call was answered and the kept levels applied (percent).
    void levelsApplied(int speaker, int mic);
    void secondsChanged(int seconds);
    void qualityChanged();
    void networkLostChanged(bool lost);
    // An answered call ended: the account page reloads the balance.
    void accountInfoRequested();
    // The history was written; the history page reloads its list.
    void historyChanged();
    // A history write failed; its row is kept and tried again later.
    void historyWriteFailed();

private:
    void LocateLater(const ServerRequest& request);
    void OnLocation(const std::string& city);
    void StartDuration();
    void ApplyLevels();
    void End();
    void WriteHistory();
    void MarkForHistory();

    QPointer<PjsuaApp> engine_;
    SqliteDB& db_;
    ServerRequest* locator_;
    QTimer durationTimer_;
    CallQualityWatch quality_;
    int id_ = -1;
    std::string number_;
    std::string name_;
    std::string city_;
    std::string startTime_;
    bool recordHistory_ = false;
    bool historyWritten_ = false;  // this call's history row exists
    int lookup_ = 0;               // counts SetNumber: only the latest location applies
    int seconds_ = 0;
    bool speakerMuted_ = false;
    bool micMuted_ = false;     // there is no microphone mute
    bool active_ = false;       // from dialling until the end
    bool networkLost_ = false;  // the engine has no network during this call
    bool hungUp_ = false;       // the user ended this call
};
