#include "app/NetworkWatch.h"

#include <QFile>
#include <QHash>
#include <QSocketNotifier>

#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <cerrno>
#include <tuple>
#include <utility>

namespace {

// Kernel messages come in bursts (a link and its addresses and routes); the
// tables are read once the burst is over.
constexpr int kSettleMs = 300;

QByteArray ReadProcFile(const char* path) {
    QFile file(QString::fromLatin1(path));
    // /proc files report no size: read until the end.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool IsAllZero(const QByteArray& hex) {
    for (char c : hex) {
        if (c != '0') return false;
    }
    return !hex.isEmpty();
}

// The interfaces that are up and running (a link with a carrier), the loopback
// interface left out, and "interface/address" of their IPv4 addresses.
struct LiveInterfaces {
    QStringList names;
    QStringList ipv4;
};

LiveInterfaces ReadLiveInterfaces() {
    LiveInterfaces out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        if ((a->ifa_flags & IFF_LOOPBACK) || !(a->ifa_flags & IFF_UP) || !(a->ifa_flags & IFF_RUNNING))
            continue;
        const QString name = QString::fromLocal8Bit(a->ifa_name);
        if (!out.names.contains(name)) out.names << name;
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) == nullptr) continue;
        out.ipv4 << name + QLatin1Char('/') + QString::fromLatin1(text);
    }
    freeifaddrs(list);
    return out;
}

// Reachable: a default route on a live interface (a route kept on a link that
// lost its carrier does not count). The identity as NetworkIdentity() makes it.
std::pair<bool, int> ReadNetwork() {
    const LiveInterfaces live = ReadLiveInterfaces();
    QStringList routes;
    for (const QString& iface : NetworkWatch::DefaultRouteInterfaces(ReadProcFile("/proc/net/route"),
                                                                     ReadProcFile("/proc/net/ipv6_route"))) {
        if (live.names.contains(iface)) routes << iface;
    }
    return {!routes.isEmpty(), NetworkWatch::NetworkIdentity(routes, live.ipv4)};
}

}  // namespace

NetworkWatch::Action NetworkWatch::Decide(bool wasReachable, bool reachable, bool mediumChanged) {
    if (wasReachable && !reachable) return Action::Lost;
    if (!wasReachable && reachable) return Action::Back;
    if (reachable && mediumChanged) return Action::Changed;
    return Action::None;
}

QStringList NetworkWatch::DefaultRouteInterfaces(const QByteArray& ipv4Routes, const QByteArray& ipv6Routes) {
    QStringList out;
    auto add = [&out](const QByteArray& name, unsigned flags) {
        if (name.isEmpty() || name == "lo" || !(flags & RTF_UP) || (flags & RTF_REJECT)) return;
        const QString iface = QString::fromLocal8Bit(name);
        if (!out.contains(iface)) out << iface;
    };
    // Iface Destination Gateway Flags RefCnt Use Metric Mask ... (hexadecimal), after a heading line.
    const QList<QByteArray> v4 = ipv4Routes.split('\n');
    for (qsizetype i = 1; i < v4.size(); ++i) {
        const QList<QByteArray> f = v4[i].simplified().split(' ');
        if (f.size() < 8 || !IsAllZero(f[1]) || !IsAllZero(f[7])) continue;
        bool ok = false;
        const unsigned flags = f[3].toUInt(&ok, 16);
        if (ok) add(f[0], flags);
    }
    // Destination PrefixLength Source SourceLength NextHop Metric RefCnt Use Flags Iface (no heading).
    for (const QByteArray& line : ipv6Routes.split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 10 || !IsAllZero(f[0]) || f[1] != "00") continue;
        bool ok = false;
        const unsigned flags = f[8].toUInt(&ok, 16);
        if (ok) add(f[9], flags);
    }
    out.sort();
    return out;
}

int NetworkWatch::NetworkIdentity(const QStringList& defaultInterfaces, const QStringList& addresses) {
    QStringList routes = defaultInterfaces;
    QStringList addrs = addresses;
    routes.sort();
    addrs.sort();
    const QString text = routes.join(QLatin1Char(',')) + QLatin1Char(';') + addrs.join(QLatin1Char(','));
    // Non-negative: a negative medium means "none yet" to Feed().
    return int(qHash(text) & 0x7fffffff);
}

NetworkWatch::NetworkWatch(QObject* parent) : QObject(parent) {
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, &NetworkWatch::Refresh);
}

NetworkWatch::~NetworkWatch() {
    if (socket_ >= 0) ::close(socket_);
}

bool NetworkWatch::Start() {
    if (socket_ >= 0) return true;
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0) return false;
    sockaddr_nl local = {};
    local.nl_family = AF_NETLINK;
    local.nl_groups =
        RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        return false;
    }
    socket_ = fd;
    notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &NetworkWatch::OnSocketReadable);
    // The first report sets the starting point.
    std::tie(reachable_, medium_) = ReadNetwork();
    if (!reachable_) emit reachableChanged(false);
    return true;
}

void NetworkWatch::OnSocketReadable() {
    // Only that something changed matters: the messages are read off and the
    // tables looked at once the burst is over. An overrun (ENOBUFS) means the
    // same.
    char buffer[8192];
    for (int i = 0; i < 64; ++i) {
        const ssize_t n = ::recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    if (!settle_.isActive()) settle_.start();
}

void NetworkWatch::Refresh() {
    const auto [reachable, identity] = ReadNetwork();
    Feed(reachable, identity);
}

void NetworkWatch::Feed(bool reachable, int medium) {
    const bool mediumChanged = medium_ >= 0 && medium != medium_;
    const Action action = Decide(reachable_, reachable, mediumChanged);
    reachable_ = reachable;
    medium_ = medium;
    switch (action) {
        case Action::Lost:
            emit reachableChanged(false);
            break;
        case Action::Back:
            emit reachableChanged(true);
            break;
        case Action::Changed:
            emit networkChanged();
            break;
        case Action::None:
            break;
    }
}
