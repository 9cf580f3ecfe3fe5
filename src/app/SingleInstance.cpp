#include "SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <cstdlib>

namespace {

constexpr char kRaiseRequest[] = "raise\n";
constexpr char kRaiseReply[] = "ok\n";

// The lock stays held, through this descriptor, until the process ends.
int g_lockFd = -1;

bool UsesRuntimeDir() {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    return dir != nullptr && *dir != '\0' && QDir(QString::fromLocal8Bit(dir)).exists();
}

std::string UserSuffix() { return UsesRuntimeDir() ? std::string() : "-" + std::to_string(::getuid()); }

}  // namespace

namespace SingleInstance {

std::string RuntimeDir() {
    if (UsesRuntimeDir()) return std::getenv("XDG_RUNTIME_DIR");
    return QDir::tempPath().toStdString();
}

std::string LockPath() { return RuntimeDir() + "/QuelmiAppMute" + UserSuffix(); }

QString ServerName() { return QString::fromStdString(RuntimeDir() + "/Quelmi" + UserSuffix()); }

Outcome Acquire(int timeoutMs) {
    if (g_lockFd >= 0) return Outcome::First;
    int fd = ::open(LockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        g_lockFd = fd;
        return Outcome::First;
    }
    // Someone else holds the lock (or the lock file cannot be made): this process
    // does not keep a handle.
    if (fd >= 0) ::close(fd);

    QLocalSocket socket;
    socket.connectToServer(ServerName());
    if (!socket.waitForConnected(timeoutMs)) return Outcome::NoListener;
    socket.write(kRaiseRequest);
    if (!socket.waitForBytesWritten(timeoutMs)) return Outcome::NoListener;
    // Wait for the window to acknowledge, so the request is not lost when this
    // process ends right away.
    while (socket.bytesAvailable() < static_cast<qint64>(sizeof(kRaiseReply) - 1)) {
        if (!socket.waitForReadyRead(timeoutMs)) break;
    }
    return socket.readAll().startsWith(kRaiseReply) ? Outcome::RaisedOther : Outcome::NoListener;
}

}  // namespace SingleInstance

FrontWindowMarker::FrontWindowMarker(QObject* parent) : QObject(parent) {}

FrontWindowMarker::~FrontWindowMarker() { Remove(); }

bool FrontWindowMarker::Set() {
    if (server_ != nullptr) return true;
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &FrontWindowMarker::OnNewConnection);
    if (!server_->listen(SingleInstance::ServerName())) {
        // A socket file left by a copy that crashed: nobody answers on it, so it
        // can be replaced. A live listener would have answered the lock holder's
        // peers; this process only gets here when it holds the lock or found no
        // listener.
        QLocalServer::removeServer(SingleInstance::ServerName());
        if (!server_->listen(SingleInstance::ServerName())) {
            delete server_;
            server_ = nullptr;
            return false;
        }
    }
    return true;
}

void FrontWindowMarker::Remove() {
    if (server_ == nullptr) return;
    server_->close();
    delete server_;
    server_ = nullptr;
}

bool FrontWindowMarker::IsSet() const { return server_ != nullptr; }

void FrontWindowMarker::OnNewConnection() {
    while (server_ != nullptr && server_->hasPendingConnections()) {
        QLocalSocket* peer = server_->nextPendingConnection();
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        connect(peer, &QLocalSocket::readyRead, this, [this, peer]() {
            if (!peer->canReadLine()) return;
            QByteArray line = peer->readLine();
            if (line == kRaiseRequest) {
                emit raiseRequested();
                peer->write(kRaiseReply);
                peer->flush();
            }
            peer->disconnectFromServer();
        });
    }
}
