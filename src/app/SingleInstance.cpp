#include "app/SingleInstance.h"

#include "app/DataPaths.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QSocketNotifier>
#include <QThread>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A start asks with "raise\n" or, carrying the activation token the desktop
// gave it, "raise <token>\n"; the window answers "ok\n". A copy older than the
// token closes the connection without a reply on the second form: it is then
// asked with the first.
constexpr char kRaiseRequest[] = "raise\n";
constexpr char kRaiseVerb[] = "raise";
constexpr char kRaiseReply[] = "ok\n";
constexpr int kMaxTokenLength = 255;
constexpr int kMaxRequestLength = kMaxTokenLength + 8;
constexpr int kConnectMs = 1000;
constexpr int kPollMs = 100;

// The lock stays held, through this descriptor, until the process ends.
int g_lockFd = -1;

// Why the lock could not be opened (empty when it could, or when it is held).
std::string g_lockProblem;

enum class Lock { Taken, Held, Failed };

Lock TryLock() {
    if (g_lockFd >= 0) return Lock::Taken;
    std::string problem;
    if (SingleInstance::RuntimeDir(&problem).empty()) {
        g_lockProblem = "QuelmiAppMute: " + problem;
        return Lock::Failed;
    }
    const std::string path = SingleInstance::LockPath();
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        g_lockProblem = "QuelmiAppMute: cannot open " + path + ": " + std::strerror(errno);
        return Lock::Failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        g_lockProblem = "QuelmiAppMute: " + path + " is not a file of this user";
        ::close(fd);
        return Lock::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        // Someone else holds the lock: this process keeps no handle.
        ::close(fd);
        if (error == EWOULDBLOCK || error == EINTR) return Lock::Held;
        g_lockProblem = "QuelmiAppMute: cannot lock " + path + ": " + std::strerror(error);
        return Lock::Failed;
    }
    g_lockFd = fd;
    // The file names its holder, for whoever looks into the folder.
    const std::string pid = std::to_string(::getpid()) + "\n";
    const bool named =
        ::ftruncate(fd, 0) == 0 && ::write(fd, pid.data(), pid.size()) == static_cast<ssize_t>(pid.size());
    if (!named) qWarning("QuelmiAppMute: cannot write the process id into the lock file");
    return Lock::Taken;
}

enum class Ask { Raised, NoListener, NoAnswer };

// The socket's address; false when the path does not fit.
bool SocketAddress(const std::string& path, sockaddr_un* address) {
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address->sun_path) return false;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Waits for `events` on `fd` for at most `ms`; true when they came.
bool WaitFor(int fd, short events, int ms) {
    pollfd p = {fd, events, 0};
    for (;;) {
        const int n = ::poll(&p, 1, ms);
        if (n < 0 && errno == EINTR) continue;
        return n > 0;
    }
}

// A connection to whoever listens on the socket at `path`, within kConnectMs;
// -1 when nobody does.
int ConnectTo(const std::string& path) {
    sockaddr_un address;
    if (!SocketAddress(path, &address)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    // A listener with a full queue of connections lets this one wait.
    if ((errno == EAGAIN || errno == EINPROGRESS) && WaitFor(fd, POLLOUT, kConnectMs)) {
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) return fd;
    }
    ::close(fd);
    return -1;
}

// Asks the window listening on the socket to raise itself with `request`.
Ask SendRaise(const std::string& request, int answerMs) {
    const int fd = ConnectTo(SingleInstance::ServerName().toStdString());
    if (fd < 0) return Ask::NoListener;
    const size_t requestLength = request.size();
    if (::send(fd, request.data(), requestLength, MSG_NOSIGNAL) != static_cast<ssize_t>(requestLength)) {
        ::close(fd);
        return Ask::NoListener;
    }
    // Wait for the window to acknowledge, so the request is not lost when this
    // process ends right away. A copy whose window stopped listening while we
    // connected closes the connection without a reply: nobody listens any more.
    QDeadlineTimer deadline(answerMs);
    std::string reply;
    Ask result = Ask::NoAnswer;
    for (;;) {
        if (reply.size() >= sizeof(kRaiseReply) - 1) {
            result =
                reply.compare(0, sizeof(kRaiseReply) - 1, kRaiseReply) == 0 ? Ask::Raised : Ask::NoAnswer;
            break;
        }
        if (deadline.hasExpired()) break;
        if (!WaitFor(fd, POLLIN,
                     static_cast<int>(qMax<qint64>(1, qMin<qint64>(deadline.remainingTime(), 200)))))
            continue;
        char buffer[64];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            reply.append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            result = Ask::NoListener;  // closed without a reply
            break;
        }
    }
    ::close(fd);
    return result;
}

// Asks the window to raise itself, handing it the activation token when there is one.
Ask AskToRaise(int answerMs, const std::string& token) {
    if (token.empty()) return SendRaise(kRaiseRequest, answerMs);
    const Ask answer = SendRaise(std::string(kRaiseVerb) + " " + token + "\n", answerMs);
    if (answer != Ask::NoListener) return answer;
    return SendRaise(kRaiseRequest, answerMs);  // an older copy, or nobody listens any more
}

}  // namespace

namespace SingleInstance {

std::string RuntimeDir(std::string* problem) {
    return DataPaths::RuntimeDir(problem);
}

std::string LockPath() {
    const std::string dir = RuntimeDir();
    return dir.empty() ? std::string() : dir + "/QuelmiAppMute";
}

QString ServerName() {
    const std::string dir = RuntimeDir();
    return dir.empty() ? QString() : QString::fromStdString(dir + "/Quelmi");
}

const std::string& LockProblem() {
    return g_lockProblem;
}

bool HoldsLock() {
    return g_lockFd >= 0;
}

bool IsActivationToken(const std::string& token) {
    if (token.empty() || token.size() > static_cast<size_t>(kMaxTokenLength)) return false;
    for (const char c : token)
        if (c <= ' ' || c > '~') return false;
    return true;
}

std::string StartToken() {
    for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && IsActivationToken(value)) return value;
    }
    return std::string();
}

Outcome Acquire(const Waits& waits) {
    QDeadlineTimer deadline(waits.lockMs);
    const std::string token = StartToken();
    for (;;) {
        switch (TryLock()) {
            case Lock::Taken:
                return Outcome::First;
            case Lock::Failed:
                // Waiting cannot help: start without the lock.
                qWarning("%s", g_lockProblem.c_str());
                return Outcome::Unlocked;
            case Lock::Held:
                break;
        }
        switch (AskToRaise(waits.answerMs, token)) {
            case Ask::Raised:
                return Outcome::RaisedOther;
            case Ask::NoAnswer:
                // The window got the request and will act on it when its copy is
                // free again; a second client must not start meanwhile.
                return Outcome::NoAnswer;
            case Ask::NoListener:
                break;
        }
        if (deadline.hasExpired()) return Outcome::TimedOut;
        QThread::msleep(kPollMs);
    }
}

const char* Describe(Outcome outcome) {
    switch (outcome) {
        case Outcome::First:
            return "first copy";
        case Outcome::Unlocked:
            return "the lock cannot be opened; starting without it";
        case Outcome::RaisedOther:
            return "the running copy raised its window";
        case Outcome::NoAnswer:
            return "the running copy did not answer in time; not starting a second copy";
        case Outcome::TimedOut:
            return "the running copy kept the lock without showing a window; not starting a second copy";
    }
    return "";
}

}  // namespace SingleInstance

// One connected start: its socket (closed with the object) and what it sent so far.
class FrontWindowPeer : public QObject {
public:
    FrontWindowPeer(int socket, QObject* parent)
        : QObject(parent), fd(socket), notifier(new QSocketNotifier(socket, QSocketNotifier::Read, this)) {}
    ~FrontWindowPeer() override { ::close(fd); }

    const int fd;
    QSocketNotifier* const notifier;
    QByteArray received;
};

FrontWindowMarker::FrontWindowMarker(QObject* parent) : QObject(parent) {}

FrontWindowMarker::~FrontWindowMarker() {
    Remove();
}

bool FrontWindowMarker::Set() {
    if (listenFd_ >= 0) return true;
    const std::string path = SingleInstance::ServerName().toStdString();
    sockaddr_un address;
    if (!SocketAddress(path, &address)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    auto bound = [&] { return ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0; };
    bool ok = bound();
    if (!ok && errno == EADDRINUSE) {
        // The name is taken. Only a socket file left by a copy that died may be
        // replaced: this process must hold the lock (so no other copy is running),
        // and nobody may answer on the name.
        bool stale = false;
        if (SingleInstance::HoldsLock()) {
            const int probe = ConnectTo(path);
            stale = probe < 0;
            if (probe >= 0) ::close(probe);
        }
        if (stale) {
            ::unlink(path.c_str());
            ok = bound();
        }
    }
    // Only this user may connect (the peer's user is checked on every connection too).
    ok = ok && ::chmod(path.c_str(), S_IRUSR | S_IWUSR) == 0 && ::listen(fd, 8) == 0;
    if (!ok) {
        ::close(fd);
        return false;
    }
    listenFd_ = fd;
    path_ = path;
    notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &FrontWindowMarker::OnNewConnection);
    return true;
}

void FrontWindowMarker::Remove() {
    if (listenFd_ < 0) return;
    delete notifier_;
    notifier_ = nullptr;
    ::close(listenFd_);
    listenFd_ = -1;
    // A later start must find nobody listening, not a dead name.
    ::unlink(path_.c_str());
    path_.clear();
}

bool FrontWindowMarker::IsSet() const {
    return listenFd_ >= 0;
}

void FrontWindowMarker::OnNewConnection() {
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return;
        }
        ucred credentials = {};
        socklen_t length = sizeof credentials;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
            credentials.uid != ::getuid()) {
            ::close(fd);
            continue;
        }
        auto* peer = new FrontWindowPeer(fd, this);
        connect(peer->notifier, &QSocketNotifier::activated, this, [this, peer] { Serve(peer); });
        // A request from a start that has already given up waiting is in the
        // buffer by now: act on it all the same.
        Serve(peer);
    }
}

void FrontWindowMarker::Serve(FrontWindowPeer* peer) {
    char buffer[64];
    for (;;) {
        const ssize_t n = ::recv(peer->fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            peer->received.append(buffer, n);
            if (peer->received.contains('\n') || peer->received.size() > kMaxRequestLength) break;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;  // the rest of the line later
        break;                                 // closed or failed
    }
    const qsizetype end = peer->received.indexOf('\n');
    const QByteArray line = end >= 0 ? peer->received.left(end) : QByteArray();
    const QByteArray verb(kRaiseVerb);
    std::string token;
    bool valid = line == verb;
    if (!valid && line.startsWith(verb + ' ')) {
        token = line.mid(verb.size() + 1).toStdString();
        valid = SingleInstance::IsActivationToken(token);
    }
    if (valid) {
        emit raiseRequested(QString::fromStdString(token));
        ::send(peer->fd, kRaiseReply, sizeof(kRaiseReply) - 1, MSG_NOSIGNAL);
    }
    peer->notifier->setEnabled(false);
    peer->deleteLater();
}
