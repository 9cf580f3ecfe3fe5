#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <map>

class CallReporter;

struct GatewayOptions {
    QString server;            // the SIP server, host:port
    QString user = "gateway";  // the gateway's own account: no account id of the service
    QString password;
    QString bindAddress = "127.0.0.1";
    QString workDir;           // the tone, the recordings and the engine's files
    QString reportUrl;         // where call durations go; empty: printed only
    int answerDelayMs = 1000;  // ringing time before the answer
    int maxCallSeconds = 600;  // an answered call is hung up after this long
    int toneHz = 440;          // the tone played into every call
};

// The sandbox's stand-in for the telephone network: a SIP user agent that rings on
// every call, answers after a delay, plays a tone, records what it hears, hangs up
// when told or after a limit, and reports the duration of every answered call.
//
// It prints one line per event on standard output (READY, INCOMING, ACCEPTED,
// ANSWERED, LIMIT, ENDED, RELEASED, OUTGOING, REPORT, ...) and takes commands, one
// per line: "hangup",
// "call <sip-uri>", "transfer <sip-uri>", "quit".
class Gateway : public QObject {
    Q_OBJECT
public:
    explicit Gateway(GatewayOptions options, QObject* parent = nullptr);
    ~Gateway() override;

    // False when the engine could not start.
    bool Start();
    void Command(const QString& line);

signals:
    void finished();

private:
    struct Call {
        void* call = nullptr;  // the engine's call, one reference held
        bool incoming = false;
        bool answered = false;
        bool ended = false;
        bool streamsReported = false;
        QElapsedTimer talk;
        QString caller;
        QString callee;
        QString callId;
        QTimer* answerTimer = nullptr;
        QTimer* limitTimer = nullptr;
    };

    friend struct GatewayCallbacks;
    void OnCallState(void* call, int state);
    void OnRegistration(int state, int code);
    int Find(void* call) const;
    void Answer(int id);
    void SetRecordFileForNextCall();
    QString RecordPath(int id) const;
    void HangupAll();
    void Stop();
    static void Print(const QString& line);

    GatewayOptions options_;
    void* core_ = nullptr;
    void* cbs_ = nullptr;
    QTimer iterate_;
    std::map<int, Call> calls_;
    int nextId_ = 1;
    int recordFor_ = 0;  // the call the engine's record file is meant for
    bool ready_ = false;
    CallReporter* reporter_ = nullptr;
};
