/*
 * Finds the engine's UDP SIP sockets among this process's descriptors, watches them with Qt
 * notifiers and, once filtering is on, screens each waiting datagram before the engine is woken.
 * Watch finds the sockets by local port and records each one's inode, so StillTheSame can tell
 * when a descriptor now refers to another socket. OnActivated counts wake-ups and turns the
 * notifiers off at kMaxWakeupsPerResume, until Resume turns them on again. Screen walks each
 * watched socket through ScreenOne, which peeks at the head datagram and asks SipFilter::Decide
 * for a verdict. The datagram is then left queued for the engine, or consumed and possibly
 * answered. Until Filter is called, Screen always reports a datagram waiting.
 */
#include "telephony/SipSocketWatch.h"

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <QSocketNotifier>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Returns 0 when fstat fails or the descriptor is not a socket, so 0 means "not a socket" for
// FindUdpSockets and never equals a recorded inode in StillTheSame.
ino_t InodeOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return 0;
    return st.st_ino;
}

// The bound local port in host order, for IPv4 or IPv6. A stream socket, a failed query or another
// family gives 0, which never equals the positive port FindUdpSockets looks for.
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

// The inode is taken when watching starts, so a descriptor number that now belongs to a different
// socket is noticed.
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
    // A port of 0 or below finds nothing, which is how Watch(0) ends with nothing watched.
    if (port <= 0) return found;
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) return found;
    // The directory stream's own descriptor shows up in the listing while it is open, so it is
    // left out.
    const int own = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // strtol stops at the first non-digit. An end at the start means no digits (as in "." and
        // ".."), and an end short of the NUL means trailing text. Both are skipped.
        if (end == entry->d_name || *end != '\0' || fd == own) continue;
        if (InodeOf(static_cast<int>(fd)) != 0 && LocalUdpPort(static_cast<int>(fd)) == port)
            found.push_back(static_cast<int>(fd));
    }
    ::closedir(dir);
    return found;
}

// Scans the kernel's IPv4 and IPv6 UDP tables and returns true at the first row on `port` whose
// inode is not one of `own`. A table that cannot be read yields no rows.
bool SipSocketWatch::HeldByOthers(int port, const std::vector<int>& own) {
    if (port <= 0) return false;
    std::set<unsigned long> ours;
    for (int fd : own) ours.insert(static_cast<unsigned long>(InodeOf(fd)));
    for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
        std::ifstream file(table);
        std::string line;
        std::getline(file, line);  // the column names
        while (std::getline(file, line)) {
            // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
            unsigned long inode = 0;
            // A row with fewer than ten fields is skipped; the inode is the tenth.
            if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
                  timeout >> inode))
                continue;
            // The port is hexadecimal after the last colon of local_address: a field ending in
            // ":13C4" gives 0x13C4 = 5060.
            const std::size_t colon = local.rfind(':');
            if (colon == std::string::npos) continue;
            if (std::strtol(local.c_str() + colon + 1, nullptr, 16) != port) continue;
            // Any socket on the port outside `own` counts, including one of this process that is
            // not in the list.
            if (ours.count(inode) == 0) return true;
        }
    }
    return false;
}

bool SipSocketWatch::StillTheSame() const {
    // With nothing watched, the answer is false, so a repeated Watch on the same port searches
    // again when the last search found no socket.
    if (watched_.empty()) return false;
    for (const auto& w : watched_) {
        if (InodeOf(w->fd) != w->inode) return false;
    }
    return true;
}

void SipSocketWatch::Watch(int port) {
    // The search is skipped only when the port is unchanged and every socket is still the recorded
    // one. Otherwise all notifiers are dropped and the search starts afresh, so a socket the
    // engine replaced is picked up.
    if (port == port_ && StillTheSame()) return;
    Stop();
    port_ = port;
    for (int fd : FindUdpSockets(port)) {
        auto w = std::make_unique<Watched>();
        w->fd = fd;
        w->inode = InodeOf(fd);
        // The engine asks for address reuse on its socket, so another program that
        // asks for it too could bind the same port and read the engine's traffic.
        // The flags count when a later socket binds: cleared, that bind fails.
        const int off = 0;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &off, sizeof(off));
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &off, sizeof(off));
        // The notifier fires whenever the descriptor is readable, and the descriptor stays
        // readable until its datagram is read.
        w->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(w->notifier.get(), &QSocketNotifier::activated, this, [this] { OnActivated(); });
        watched_.push_back(std::move(w));
    }
    // A fresh set of sockets starts with its full wake-up allowance.
    wakeups_ = 0;
}

void SipSocketWatch::Stop() {
    // Disabled before they go: the engine may already have closed the descriptor.
    for (auto& w : watched_) w->notifier->setEnabled(false);
    // Destroying the entries deletes their notifiers; nothing here closes the descriptors.
    watched_.clear();
    // Port 0 with nothing watched makes the next Watch search again, whatever its port.
    port_ = 0;
}

void SipSocketWatch::Resume() {
    // The notifiers come back on only if OnActivated turned them off. With 16 wake-ups since the
    // last tick they were off and are re-enabled; with 5 they never went off.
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
    // The 16th wake-up since the last Resume turns every notifier off, so a socket left unread
    // cannot keep waking the event loop until the next tick. The engine is woken only when Screen
    // reports a datagram for it.
    if (++wakeups_ >= kMaxWakeupsPerResume) {
        for (auto& w : watched_) w->notifier->setEnabled(false);
    }
    if (Screen()) onReadable_();
}

void SipSocketWatch::Filter(const SipFilter::Peer& server, FilteredHandler onFiltered) {
    filtering_ = true;
    // The redirect run restarts only when the server changes, so calling Filter again with the
    // same server keeps the count. The handler is replaced each time.
    if (!(server == server_)) redirects_ = 0;
    server_ = server;
    onFiltered_ = std::move(onFiltered);
}

std::string SipSocketWatch::TakeLastPassed() {
    std::string last = std::move(lastPassed_);
    // A moved-from string has no guaranteed contents, so clear makes the next call return empty
    // unless something passed in between.
    lastPassed_.clear();
    return last;
}

// Each socket is screened for up to kMaxScreenedPerCall datagrams, stopping when one is left for
// the engine or nothing waits. For example, three strangers then a 200 gives three consumed, the
// 200 left, and true. Datagrams past the 256th are left for the next call.
bool SipSocketWatch::Screen() {
    if (!filtering_) return true;
    bool waiting = false;
    for (const auto& w : watched_) {
        for (int i = 0; i < kMaxScreenedPerCall; ++i) {
            bool pass = false;
            if (!ScreenOne(w->fd, &pass)) break;  // nothing (more) waits
            if (pass) {
                waiting = true;
                break;
            }
        }
    }
    return waiting;
}

// Looks at the datagram at the head of `fd`'s queue. False when none waits; else
// `pass` tells whether it is left for the engine (otherwise it was consumed).
bool SipSocketWatch::ScreenOne(int fd, bool* pass) {
    // One byte more than the bound, and the real length (MSG_TRUNC), so that an
    // oversized datagram is known without reading it whole.
    static thread_local std::vector<char> buffer(SipFilter::kMaxDatagramBytes + 1);
    sockaddr_storage from{};
    socklen_t fromLength = sizeof(from);
    // MSG_PEEK leaves the datagram queued for the engine. MSG_DONTWAIT returns -1 at once when
    // nothing waits, which ends Screen's loop for this socket.
    const ssize_t length = ::recvfrom(fd, buffer.data(), buffer.size(), MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT,
                                      reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (length < 0) return false;
    SipFilter::Peer source;
    // A source that is not IPv4 keeps the zero Peer (address 0, port 0).
    if (from.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&from);
        source.address = ntohl(in->sin_addr.s_addr);
        source.port = ntohs(in->sin_port);
    }
    // Within the bound, Decide gets exactly the bytes read: a 300-byte datagram gives 300.
    const std::size_t seen = std::min<std::size_t>(static_cast<std::size_t>(length), buffer.size());
    SipFilter::Verdict verdict =
        static_cast<std::size_t>(length) > SipFilter::kMaxDatagramBytes
            ? SipFilter::Decide(buffer.data(), static_cast<std::size_t>(length), source, server_)
            : SipFilter::Decide(buffer.data(), seen, source, server_);
    // Redirects passed in a row are counted, and the fourth and later are consumed instead. A 2xx
    // answer to a REGISTER ends the run and resets the count.
    if (verdict.action == SipFilter::Action::Pass && verdict.reason == SipFilter::Reason::Redirect) {
        if (++redirects_ > kMaxRedirects) verdict.action = SipFilter::Action::Drop;
    } else if (verdict.action == SipFilter::Action::Pass && verdict.method == "REGISTER" &&
               verdict.status >= 200 && verdict.status < 300) {
        redirects_ = 0;
    }
    if (verdict.action == SipFilter::Action::Pass) {
        // Records "200 REGISTER" for a response or "INVITE" for a request, for TakeLastPassed.
        lastPassed_ =
            verdict.status > 0 ? std::to_string(verdict.status) + " " + verdict.method : verdict.method;
        *pass = true;
        return true;
    }
    // Consumed: a read of one byte discards the rest of the datagram.
    char byte = 0;
    ::recv(fd, &byte, 1, MSG_DONTWAIT);
    // The reply leaves through the engine's own socket, so it comes from the engine's port. It
    // goes back to the datagram's source, and only for an IPv4 source.
    if (verdict.action == SipFilter::Action::Reply && from.ss_family == AF_INET) {
        ::sendto(fd, verdict.reply.data(), verdict.reply.size(), MSG_DONTWAIT,
                 reinterpret_cast<sockaddr*>(&from), fromLength);
    }
    *pass = false;
    // The handler hears only of consumed datagrams, after any reply has been sent.
    if (onFiltered_) onFiltered_(verdict);
    return true;
}
