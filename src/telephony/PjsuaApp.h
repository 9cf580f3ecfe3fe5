#pragma once

#include <QObject>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "telephony/CallInfo.h"
#include "telephony/CallQuality.h"

class ToneGenerator;

// How the engine meets this machine. The defaults are the program's own; tests
// bind to loopback and play and record files instead of using a sound card.
struct PjsuaEnvironment {
    std::string dataDir;  // "pjsua.log" and the engine's files; empty: DataPaths::DataDir()
    // SIP and RTP; empty: the address of the interface that reaches `sipServer`
    // (every interface when none does).
    std::string bindAddress;
    std::string sipServer;  // host:port; empty: the configured server (AppConfig)
    int sipPort = 0;        // the SIP port to ask for first; 0: a free port chosen at random
    bool useFiles = false;  // play `playFile` and record into `recordFile` instead of a sound card
    std::string playFile;
    std::string recordFile;
    // The engine timer. Fast from dialling until the call is answered, while a call
    // or a registration is being set up or ended and while key tones play; slower
    // during an answered call; slow when nothing is under way, where it serves the
    // engine's own timers (registration refreshes, retransmissions). Between ticks,
    // a SIP message waiting on the engine's socket runs a tick at once
    // (SipSocketWatch), so answers of the network do not wait for the timer.
    int iterateIntervalMs = 5;
    int callIterateIntervalMs = 20;
    int idleIterateIntervalMs = 200;
    std::size_t logRotateBytes = 10u * 1024 * 1024;  // "pjsua.log" starts a new part at this size
    // After a failed registration the engine tries again after this delay,
    // doubled after each further failure up to the maximum; a success resets it.
    int registerRetryMs = 5000;
    int registerRetryMaxMs = 5 * 60 * 1000;
    // An engine tick longer than this is written to the engine log with what it handled.
    int slowTickMs = 50;
};

// The only place where the program talks to the SIP user agent (liblinphone). It
// starts the engine once, registers the one account of the logged-in subscriber,
// places outgoing calls through the service's SIP server, hangs up, adjusts the two
// audio levels of the running call, plays the dial pad's key tones, and turns the
// engine's call-state callbacks into the callState signal for the in-call window.
//
// Every operation is called on the GUI thread. The engine is iterated on that
// thread by a timer, so every engine callback (and so every callState signal)
// arrives there too, in order.
class PjsuaApp : public QObject {
    Q_OBJECT
public:
    // Statuses of PjsuaStartCall besides 0 (call placed).
    static constexpr int kStatusNoDefaultAudioDevice = 420006;  // no default capture or playback device
    static constexpr int kStatusNotRunning = 171001;            // the engine is not running
    static constexpr int kStatusInvalidUri = 171002;            // not a URI at the service's SIP server
    static constexpr int kStatusNoAccount = 171003;             // no account has been added
    static constexpr int kStatusCallFailed = 171004;            // the engine did not place the call
    static constexpr int kStatusException = -1;                 // something was thrown

    using Environment = PjsuaEnvironment;

    // Tells whether the application still has its main window.
    using MainWindowProbe = std::function<bool()>;

    explicit PjsuaApp(MainWindowProbe hasMainWindow, Environment environment = Environment(),
                      QObject* parent = nullptr);
    ~PjsuaApp() override;

    PjsuaApp(const PjsuaApp&) = delete;
    PjsuaApp& operator=(const PjsuaApp&) = delete;

    // Starts the engine: log at the most verbose level into "pjsua.log", one UDP
    // transport on a free port, no ICE/STUN/TURN/SRTP, G729 (annexb=no) then PCMU
    // and no other codec. False when the engine does not run.
    bool PjsuaAppInit();

    // Adds the account as the default account, which starts registration at once;
    // its outcome arrives as registrationState. False when it could not be added:
    // the engine then goes on running without an account, and a later call of this
    // can add one.
    bool PjCreateAccount(const std::string& user, const std::string& password, const std::string& server,
                         const std::string& display);

    // Un-registers and deletes the account, and the engine's default account too.
    void PjRemoveAccount();

    // Calls `number` at the SIP server. 0 when the call was placed, else a status above.
    int PjsuaStartCall(const std::string& number);

    // Ends the current call (CANCEL before an answer, BYE after).
    void PjsuaHangup();

    // Levels of the running call: 1.0 leaves the signal unchanged, 0 silences it.
    // The level is kept and applied to every later call as well.
    void PjsuaSetSpeakerLevel(float level);
    void PjsuaSetMicLevel(float level);
    // Silences the remote voice of the current call without touching the kept
    // speaker level; unmuting plays at that level again. Every call starts unmuted.
    void PjsuaSetSpeakerMuted(bool muted);

    // Plays local key tones for at most the first 16 characters. False when no
    // tone player could be made (the engine is not running).
    bool PjsuaPlayDigits(const std::string& digits);
    void PjsuaReleaseTones();

    // Shuts down: hang-up, un-registration, tones released and, when
    // `destroyEngine`, the engine itself. Does nothing when the application has no
    // main window any more.
    void PjsuaAppDestroy(bool destroyEngine);

    // State, read-only.
    int CallId() const { return callId_; }
    int AccId() const { return accId_; }
    int TransportId() const { return transportId_; }
    bool ShuttingDown() const { return shuttingDown_; }
    float SpeakerLevel() const { return speakerLevel_; }
    float MicLevel() const { return micLevel_; }
    bool SpeakerMuted() const { return speakerMuted_; }
    const std::string& SipUser() const { return sipUser_; }
    const std::string& SipServer() const { return sipServer_; }
    const std::string& SipDisplay() const { return sipDisplay_; }
    const ToneGenerator* ToneGen() const { return toneGen_; }
    bool IsRunning() const;
    // The registration of the default account: 200 when registered, the failure
    // status when it failed, 0 when there is none or it is under way.
    int RegistrationStatus() const;
    // The local UDP port of the SIP transport; 0 when the engine is not running.
    int SipPort() const;
    // The engine timer's interval now (0 when the engine is not running).
    int IterateIntervalMs() const;
    // The full path of "pjsua.log".
    std::string LogPath() const;
    // A call can speak and listen: files are configured, or the machine has a
    // default capture and a default playback device.
    bool HasDefaultAudioDevices() const;
    // The network went away (false) or came back (true): the engine closes or
    // reopens its transports; coming back registers again at once.
    void SetNetworkReachable(bool reachable);
    bool NetworkReachable() const { return networkReachable_; }
    // The machine moved to another network while staying reachable: the engine
    // reopens its transports and registers again at once.
    void NetworkChanged();
    // The running call's live quality; no figure when no call has its streams running.
    CallQualitySample CurrentCallQuality() const;
    // The longest engine tick since the engine started or the last reset, in
    // milliseconds (for measurements).
    double LongestTickMs() const;
    void ResetLongestTick();
    // The delay before the next registration attempt after `failures` failures in a row.
    static int RetryDelayMs(const Environment& environment, int failures);
    // A retry of a failed registration is scheduled.
    bool RegistrationRetryPending() const;

signals:
    // _WM_CALLSTATE (2304): a call changed its state. Delivered on the GUI thread,
    // in order, from inside the engine's tick; `info` is valid only during the
    // emission. A slot may hang up or place a call, but must not destroy the engine.
    void callState(const CallInfo& info);
    // SetNetworkReachable changed the engine's view of the network.
    void networkReachableChanged(bool reachable);
    // The registration of the default account came to an end: 200 when it
    // succeeded, else the failure status (as RegistrationStatus). Emitted from
    // inside the engine's tick: a slot that opens a modal window must be queued.
    void registrationState(int status);

private:
    struct Engine;
    struct CallEntry;

    // Engine callbacks.
    friend struct EngineCallbacks;
    void OnCallState(void* call, int engineState);
    void OnRegistrationState(void* account, int engineState);
    void OnRegistrationFailed(int status);
    void SetRegisterEnabled(bool enabled);
    void OnFiltered(int reason, int status, const std::string& method);
    void Tick();

    bool DoInit();
    bool DoCreateAccount(const std::string& user, const std::string& password, const std::string& server,
                         const std::string& display);
    int DoStartCall(const std::string& number);
    void DoDestroy(bool destroyEngine);
    void Deliver(const CallInfo& info);
    void ApplyLevels();
    void SetLevels();
    void RemoveEngineAccount(void* account);
    void DestroyEngine();
    int WantedIntervalMs() const;
    void UpdateTick();
    void WatchSipSocket();
    void MoveSipPort();
    void Report(const char* title, const char* text, int status) const;

    MainWindowProbe hasMainWindow_;
    Environment environment_;
    std::unique_ptr<Engine> engine_;

    int callId_ = -1;
    bool networkReachable_ = true;
    int accId_ = -1;
    int transportId_ = -1;
    ToneGenerator* toneGen_ = nullptr;
    std::string sipUser_;
    std::string sipServer_;
    std::string sipDisplay_;
    bool shuttingDown_ = false;
    float speakerLevel_ = 1.0f;
    float micLevel_ = 1.0f;
    bool speakerMuted_ = false;
};
