#pragma once

#include <QObject>
#include <QString>
#include <string>

class QSocketNotifier;
class FrontWindowPeer;

// One running copy per user, always. The running copy holds an flock()ed lock file
// "QuelmiAppMute" (which names its process id) for its whole life. The window
// currently at the program's front (the login window, later the main window)
// listens on the local socket "Quelmi". A start that finds the lock held never
// becomes a second client: it asks the listening window to raise itself and ends;
// while nobody listens (the running copy is still starting, or is ending after a
// logout that starts a fresh copy) it waits, bounded, for either the lock to come
// free (it then starts as the one copy) or a window to listen.
namespace SingleInstance {

enum class Outcome {
    First,        // this process holds the lock: start
    Unlocked,     // the lock cannot be opened (see LockProblem): start without it
    RaisedOther,  // the running copy's front window was asked to raise itself: end
    NoAnswer,     // a window listens but did not answer in time (its copy is busy): end
    TimedOut,     // the lock stayed held and no window listened within the wait: end
};

struct Waits {
    int answerMs = 3000;  // for the listening window to acknowledge the raise
    int lockMs = 30000;   // for the lock to come free or a window to listen
};

// Takes the lock or, failing that, deals with the running copy as above. The
// request to raise carries this process's activation token (the desktop's
// XDG_ACTIVATION_TOKEN on Wayland, DESKTOP_STARTUP_ID on X11) when it has one.
Outcome Acquire(const Waits& waits = Waits());

// The activation token this process was started with; empty when none (or one
// that is not a short run of printable characters without blanks).
std::string StartToken();
bool IsActivationToken(const std::string& token);

// True when this process holds the lock.
bool HoldsLock();

// A short English text for the outcome (for the standard error stream).
const char* Describe(Outcome outcome);

// The folder that holds the lock file and the socket: the user's private run-time
// folder (DataPaths::RuntimeDir). The paths are empty when there is none.
std::string RuntimeDir(std::string* problem = nullptr);
std::string LockPath();
QString ServerName();

// Why the lock could not be opened, for the error log; empty when it could.
const std::string& LockProblem();

}  // namespace SingleInstance

// Listens for "raise" requests while the program's front window is shown, on a
// local (Unix domain) socket that only this user may open; a request from
// another user's process is refused.
class FrontWindowMarker : public QObject {
    Q_OBJECT
public:
    explicit FrontWindowMarker(QObject* parent = nullptr);
    ~FrontWindowMarker() override;

    // Starts listening; true when listening. A socket file left by a copy that
    // died is replaced, but only by the lock holder and only when nobody answers
    // on it: a live copy's socket is never removed.
    bool Set();
    // Stops listening; a later start finds no window to raise.
    void Remove();
    bool IsSet() const;

signals:
    // A second start asked the front window to come to the front, with the
    // activation token it was started with (empty when it had none).
    void raiseRequested(const QString& activationToken);

private:
    void OnNewConnection();
    // Reads what a connected start sent; answers a complete request and ends the connection.
    void Serve(FrontWindowPeer* peer);

    int listenFd_ = -1;
    std::string path_;
    QSocketNotifier* notifier_ = nullptr;
};
