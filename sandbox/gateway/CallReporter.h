#pragma once

#include <QObject>
#include <QString>

class QNetworkAccessManager;

// Tells the sandbox service how long each answered call lasted, so that it can
// bill the caller. Without a report URL the durations are only printed.
class CallReporter : public QObject {
    Q_OBJECT
public:
    explicit CallReporter(QString reportUrl, QObject* parent = nullptr);

    // POSTs {"caller", "callee", "callId", "seconds", "durationMs"} as JSON to the
    // report URL (the sandbox service's /sandbox/call_ended). `seconds` counts every
    // started second; the caller is the account's SIP user name.
    void Report(const QString& caller, const QString& callee, const QString& callId, qint64 durationMs);

signals:
    // One line for the gateway's output: "REPORT ..." with the outcome.
    void reported(const QString& line);

private:
    QString url_;
    QNetworkAccessManager* network_ = nullptr;
};
