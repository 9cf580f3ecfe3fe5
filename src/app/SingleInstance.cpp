#include "SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <cstdlib>
#include <string>

namespace {

constexpr char kRaiseRequest[] = "raise\n";
constexpr char kRaiseReply[] = "ok\n";
constexpr int kConnectMs = 1000;
constexpr int kPollMs = 100;

// The lock stays held, through this descriptor, until the process ends.
int g_lockFd = -1;

bool UsesRuntimeDir() {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    return dir != nullptr && *dir != '\0' && QDir(QString::fromLocal8Bit(dir)).exists();
}

std::string UserSuffix() {
    return UsesRuntimeDir() ? std::string() : "-" + std::to_string(::getuid());
}

bool TryLock() {
    if (g_lockFd >= 0) return true;
    int fd = ::open(SingleInstance::LockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Someone else holds the lock: this process keeps no handle.
        ::close(fd);
        return false;
    }
    g_lockFd = fd;
    // The file names its holder, for whoever looks into the folder.
    const std::string pid = std::to_string(::getpid()) + "\n";
    const bool named =
        ::ftruncate(fd, 0) == 0 && ::write(fd, pid.data(), pid.size()) == static_cast<ssize_t>(pid.size());
    if (!named) qWarning("QuelmiAppMute: cannot write the process id into the lock file");
    return true;
}

enum class Ask { Raised, NoListener, NoAnswer };

// Asks the window listening on the socket to raise itself.
Ask AskToRaise(int answerMs) {
    QLocalSocket socket;
    socket.connectToServer(SingleInstance::ServerName());
    if (!socket.waitForConnected(kConnectMs)) return Ask::NoListener;
    socket.write(kRaiseRequest);
    QDeadlineTimer deadline(answerMs);
    // Wait for the window to acknowledge, so the request is not lost when this
    // process ends right away. A copy whose window stopped listening while we
    // connected closes the connection without a reply: nobody listens any more.
    while (socket.bytesAvailable() < static_cast<qint64>(sizeof(kRaiseReply) - 1)) {
        if (socket.state() != QLocalSocket::ConnectedState) break;
        if (deadline.hasExpired()) return Ask::NoAnswer;
        socket.waitForReadyRead(
            static_cast<int>(qMax<qint64>(1, qMin<qint64>(deadline.remainingTime(), 200))));
    }
    if (socket.readAll().startsWith(kRaiseReply)) return Ask::Raised;
    return socket.state() == QLocalSocket::ConnectedState ? Ask::NoAnswer : Ask::NoListener;
}

}  // namespace

namespace SingleInstance {

std::string RuntimeDir() {
    if (UsesRuntimeDir()) return std::getenv("XDG_RUNTIME_DIR");
    return QDir::tempPath().toStdString();
}

std::string LockPath() {
    return RuntimeDir() + "/QuelmiAppMute" + UserSuffix();
}

QString ServerName() {
    return QString::fromStdString(RuntimeDir() + "/Quelmi" + UserSuffix());
}

bool HoldsLock() {
    return g_lockFd >= 0;
}

Outcome Acquire(const Waits& waits) {
    QDeadlineTimer deadline(waits.lockMs);
    for (;;) {
        if (TryLock()) return Outcome::First;
        switch (AskToRaise(waits.answerMs)) {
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

FrontWindowMarker::FrontWindowMarker(QObject* parent) : QObject(parent) {}

FrontWindowMarker::~FrontWindowMarker() {
    Remove();
}

bool FrontWindowMarker::Set() {
    if (server_ != nullptr) return true;
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &FrontWindowMarker::OnNewConnection);
    const QString name = SingleInstance::ServerName();
    if (server_->listen(name)) return true;
    // The name is taken. Only a socket file left by a copy that died may be
    // replaced: this process must hold the lock (so no other copy is running),
    // and nobody may answer on the name.
    bool stale = false;
    if (SingleInstance::HoldsLock()) {
        QLocalSocket probe;
        probe.connectToServer(name);
        stale = !probe.waitForConnected(kConnectMs);
        probe.abort();
    }
    if (stale) {
        QLocalServer::removeServer(name);
        if (server_->listen(name)) return true;
    }
    delete server_;
    server_ = nullptr;
    return false;
}

void FrontWindowMarker::Remove() {
    if (server_ == nullptr) return;
    server_->close();
    delete server_;
    server_ = nullptr;
}

bool FrontWindowMarker::IsSet() const {
    return server_ != nullptr;
}

void FrontWindowMarker::OnNewConnection() {
    while (server_ != nullptr && server_->hasPendingConnections()) {
        QLocalSocket* peer = server_->nextPendingConnection();
        auto answer = [this, peer]() {
            if (!peer->canReadLine()) return;
            QByteArray line = peer->readLine();
            if (line == kRaiseRequest) {
                emit raiseRequested();
                peer->write(kRaiseReply);
                peer->flush();
            }
            peer->disconnectFromServer();
        };
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        connect(peer, &QLocalSocket::readyRead, this, answer);
        // A request from a start that has already given up waiting is in the
        // buffer by now: act on it all the same.
        answer();
    }
}
