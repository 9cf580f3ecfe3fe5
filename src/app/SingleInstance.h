#pragma once

#include <QObject>
#include <QString>
#include <string>

class QLocalServer;

// One running copy per user. The first process holds an flock()ed lock file
// "QuelmiAppMute" for its whole life. The window currently at the program's front
// (the login window, later the main window) listens on the local socket "Quelmi";
// a second start that finds the lock held asks that window to raise itself and
// ends. When nobody listens (the first copy is still starting, or is restarting
// itself after a logout), the second start carries on as a normal start.
namespace SingleInstance {

enum class Outcome {
    First,        // this process holds the lock
    RaisedOther,  // another copy's front window was asked to raise itself: end now
    NoListener,   // the lock is held but no window listens: start normally
};

// Takes the lock or, failing that, asks the running copy to raise its window.
// Waits at most `timeoutMs` for the other copy to answer.
Outcome Acquire(int timeoutMs = 2000);

// The folder that holds the lock file and the socket: $XDG_RUNTIME_DIR, else the
// temporary folder (names then carry the user id).
std::string RuntimeDir();
std::string LockPath();
QString ServerName();

}  // namespace SingleInstance

// Listens for "raise" requests while the program's front window is shown.
class FrontWindowMarker : public QObject {
    Q_OBJECT
public:
    explicit FrontWindowMarker(QObject* parent = nullptr);
    ~FrontWindowMarker() override;

    // Starts listening; true when listening.
    bool Set();
    // Stops listening; a later start finds no window to raise.
    void Remove();
    bool IsSet() const;

signals:
    // A second start asked the front window to come to the front.
    void raiseRequested();

private:
    void OnNewConnection();

    QLocalServer* server_ = nullptr;
};
