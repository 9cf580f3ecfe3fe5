/*
 * Tests NetworkWatch. Decide turns the previous reachability, the current one and whether the
 * medium changed into one Action. Feed applies it to a run of reports, emitting reachableChanged
 * on loss or return and networkChanged on a change while reachable. DefaultRouteInterfaces finds
 * the interfaces that carry a usable default route in the IPv4 and IPv6 route tables.
 * NetworkIdentity gives a non-negative value that changes when the network does.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/NetworkWatch.h"

namespace {

using Action = NetworkWatch::Action;

struct DecideCase {
    bool wasReachable;
    bool reachable;
    bool mediumChanged;
    Action action;
};

class NetworkDecide : public ::testing::TestWithParam<DecideCase> {};

TEST_P(NetworkDecide, WhatAReportMeans) {
    const DecideCase& c = GetParam();
    EXPECT_EQ(NetworkWatch::Decide(c.wasReachable, c.reachable, c.mediumChanged), c.action);
}

// Loss wins over a medium change, and so does return. Changed needs reachability both before and
// after. A medium change while unreachable is ignored.
INSTANTIATE_TEST_SUITE_P(Table, NetworkDecide,
                         ::testing::Values(DecideCase{true, true, false, Action::None},
                                           DecideCase{true, false, false, Action::Lost},
                                           DecideCase{true, false, true, Action::Lost},
                                           DecideCase{false, true, false, Action::Back},
                                           DecideCase{false, true, true, Action::Back},
                                           DecideCase{false, false, true, Action::None},
                                           DecideCase{true, true, true, Action::Changed}));

// A run of reports, as a laptop sees them: Wi-Fi, cable, nothing, Wi-Fi again.
TEST(NetworkWatchReports, SignalOnlyWhatChanges) {
    NetworkWatch watch;
    QSignalSpy reachable(&watch, &NetworkWatch::reachableChanged);
    QSignalSpy changed(&watch, &NetworkWatch::networkChanged);
    // The first report only sets the baseline, so nothing is emitted even though nothing preceded
    // it.
    watch.Feed(true, 2);  // first report: the starting point
    watch.Feed(true, 2);  // the same again
    EXPECT_EQ(reachable.count(), 0);
    EXPECT_EQ(changed.count(), 0);
    // Reachable both times with a different second argument is a Changed action.
    watch.Feed(true, 1);  // another link, still reachable
    EXPECT_EQ(changed.count(), 1);
    watch.Feed(false, 0);
    // Repeating the unreachable report emits nothing more.
    watch.Feed(false, 0);
    ASSERT_EQ(reachable.count(), 1);
    EXPECT_FALSE(reachable.at(0).at(0).toBool());
    EXPECT_FALSE(watch.Reachable());
    watch.Feed(true, 2);
    ASSERT_EQ(reachable.count(), 2);
    EXPECT_TRUE(reachable.at(1).at(0).toBool());
    // Coming back with a different second argument is reported as a return only, so networkChanged
    // stays at 1.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(watch.Reachable());
}

struct RouteCase {
    const char* name;
    const char* ipv4;
    const char* ipv6;
    QStringList interfaces;
};

// /proc/net/route and /proc/net/ipv6_route as the kernel writes them.
TEST(NetworkWatchRoutes, DefaultRouteInterfaces) {
    // Only the IPv4 file has a header line; a header alone yields no interface.
    const char* head =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    // The eth0 line with destination 00000000 and flags 0003 is the default route. The second eth0
    // line has a nonzero destination and is a subnet route.
    const QByteArray v4Default = QByteArray(head) +
                                 "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
                                 "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
    const QByteArray v4Subnet =
        QByteArray(head) + "wlan0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
    const QByteArray v4Down =
        QByteArray(head) + "eth1\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n";
    const QByteArray v6Default =
        "fe800000000000000000000000000000 40 00000000000000000000000000000000 00 "
        "00000000000000000000000000000000 00000100 00000001 00000000 00000001     eth0\n"
        "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
        "fe800000000000000000000000000001 00000400 00000002 00000000 00000003    wlan0\n";
    // The kernel's own "unreachable" default on the loopback interface, and a rejecting one.
    const QByteArray v6Reject =
        "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
        "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200       lo\n"
        "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
        "00000000000000000000000000000000 ffffffff 00000001 00000000 00000201     tun0\n";
    // Interfaces from both families are merged and sorted. Empty or garbled input yields an empty
    // list instead of an error.
    const std::vector<RouteCase> cases = {
        {"IPv4 default", v4Default.constData(), "", {"eth0"}},
        {"IPv6 default", head, v6Default.constData(), {"wlan0"}},
        {"both, sorted", v4Default.constData(), v6Default.constData(), {"eth0", "wlan0"}},
        {"a subnet route only", v4Subnet.constData(), "", {}},
        {"a default route that is down", v4Down.constData(), "", {}},
        {"rejecting defaults", head, v6Reject.constData(), {}},
        {"nothing readable", "", "", {}},
        {"a garbled line", "x\ny z\n", "0 0 0\n", {}},
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NetworkWatch::DefaultRouteInterfaces(c.ipv4, c.ipv6), c.interfaces);
    }
}

TEST(NetworkWatchRoutes, IdentityNamesTheNetworkNotTheOrder) {
    // Each address entry is interface/address. The result must not depend on the order of that
    // list, but must change with the default interface, with its address, or with an extra default
    // interface.
    const int home = NetworkWatch::NetworkIdentity({"wlan0"}, {"wlan0/192.168.1.20", "eth0/10.0.0.5"});
    EXPECT_GE(home, 0);
    EXPECT_EQ(NetworkWatch::NetworkIdentity({"wlan0"}, {"eth0/10.0.0.5", "wlan0/192.168.1.20"}), home);
    EXPECT_NE(NetworkWatch::NetworkIdentity({"eth0"}, {"wlan0/192.168.1.20", "eth0/10.0.0.5"}), home);
    EXPECT_NE(NetworkWatch::NetworkIdentity({"wlan0"}, {"wlan0/192.168.1.21", "eth0/10.0.0.5"}), home);
    EXPECT_NE(NetworkWatch::NetworkIdentity({"wlan0", "tun0"}, {"wlan0/192.168.1.20", "eth0/10.0.0.5"}),
              home);
}

}  // namespace
