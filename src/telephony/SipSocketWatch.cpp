#include "SipSocketWatch.h"

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <QSocketNotifier>
#include <cstdlib>

namespace {

ino_t InodeOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return 0;
    return st.st_ino;
}

int LocalUdpPort(int fd) {
    int type = 0;
    socklen_t length = sizeof(type);
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_DGRAM) return 0;
    sockaddr_storage address{};
    length = sizeof(address);
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    return 0;
}

}  // namespace

struct SipSocketWatch::Watched {
    int fd = -1;
    ino_t inode = 0;
    std::unique_ptr<QSocketNotifier> notifier;
};

SipSocketWatch::SipSocketWatch(std::function<void()> onReadable, QObject* parent)
    : QObject(parent), onReadable_(std::move(onReadable)) {}

SipSocketWatch::~SipSocketWatch() = default;

std::vector<int> SipSocketWatch::FindUdpSockets(int port) {
    std::vector<int> found;
    if (port <= 0) return found;
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) return found;
    const int own = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == own) continue;
        if (InodeOf(static_cast<int>(fd)) != 0 && LocalUdpPort(static_cast<int>(fd)) == port)
            found.push_back(static_cast<int>(fd));
    }
    ::closedir(dir);
    return found;
}

bool SipSocketWatch::StillTheSame() const {
    if (watched_.empty()) return false;
    for (const auto& w : watched_) {
        if (InodeOf(w->fd) != w->inode) return false;
    }
    return true;
}

void SipSocketWatch::Watch(int port) {
    if (port == port_ && StillTheSame()) return;
    Stop();
    port_ = port;
    for (int fd : FindUdpSockets(port)) {
        auto w = std::make_unique<Watched>();
        w->fd = fd;
        w->inode = InodeOf(fd);
        w->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(w->notifier.get(), &QSocketNotifier::activated, this, [this] { OnActivated(); });
        watched_.push_back(std::move(w));
    }
    wakeups_ = 0;
}

void SipSocketWatch::Stop() {
    // Disabled before they go: the engine may already have closed the descriptor.
    for (auto& w : watched_) w->notifier->setEnabled(false);
    watched_.clear();
    port_ = 0;
}

void SipSocketWatch::Resume() {
    const bool stopped = wakeups_ >= kMaxWakeupsPerResume;
    wakeups_ = 0;
    if (stopped) {
        for (auto& w : watched_) w->notifier->setEnabled(true);
    }
}

std::vector<int> SipSocketWatch::Descriptors() const {
    std::vector<int> fds;
    for (const auto& w : watched_) fds.push_back(w->fd);
    return fds;
}

void SipSocketWatch::OnActivated() {
    if (++wakeups_ >= kMaxWakeupsPerResume) {
        for (auto& w : watched_) w->notifier->setEnabled(false);
    }
    onReadable_();
}
