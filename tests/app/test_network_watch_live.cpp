// The watch against the kernel: this program moves into a network namespace of
// its own (an unprivileged user namespace, where the distribution allows one)
// holding only a loopback interface, then brings virtual Ethernet links (veth
// pairs), their addresses and default routes up and down with `ip` and checks
// what the watch reports.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <cstdio>
#include <fstream>

#include "TestFiles.h"
#include "app/NetworkWatch.h"

namespace {

bool g_isolated = false;
std::string g_why;

// A user namespace in which this process is root, and a network namespace in it.
bool Isolate() {
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
        g_why = "no user and network namespace here";
        return false;
    }
    if (!WriteFile("/proc/self/setgroups", "deny") ||
        !WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
        g_why = "the user namespace's id maps could not be written";
        return false;
    }
    return true;
}

void Ip(const QStringList& args) {
    QProcess ip;
    ip.start(QStringLiteral("ip"), args);
    ASSERT_TRUE(ip.waitForFinished(5000)) << qPrintable(args.join(' '));
    ASSERT_EQ(ip.exitCode(), 0) << qPrintable(args.join(' ')) << ": "
                                << ip.readAllStandardError().constData();
}

// A veth pair `link` / `link`p, both ends up, `address` on `link`, and a default
// route through `gateway` on it.
void AddLinkWithDefaultRoute(const QString& link, const QString& address, const QString& gateway) {
    const QString peer = link + QLatin1Char('p');
    Ip({"link", "add", link, "type", "veth", "peer", "name", peer});
    Ip({"addr", "add", address, "dev", link});
    Ip({"link", "set", peer, "up"});
    Ip({"link", "set", link, "up"});
    Ip({"route", "add", "default", "via", gateway, "dev", link});
}

constexpr int kWaitMs = 5000;

// Without a namespace or `ip` the test is skipped, but fails under QUELMI_STRICT_TESTS
// (make test), where every part of the test rig is required.
bool Strict() {
    const QByteArray value = qgetenv("QUELMI_STRICT_TESTS");
    return !value.isEmpty() && value != "0";
}

TEST(NetworkWatchLive, FollowsLinkAddressAndDefaultRoute) {
    if (QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty()) g_why = "no ip command (iproute2)";
    if (!g_isolated || !g_why.empty()) {
        if (Strict()) FAIL() << g_why << " (QUELMI_STRICT_TESTS is set)";
        GTEST_SKIP() << g_why;
    }

    NetworkWatch watch;
    QSignalSpy reachable(&watch, &NetworkWatch::reachableChanged);
    QSignalSpy changed(&watch, &NetworkWatch::networkChanged);
    // Only the loopback interface: no network.
    ASSERT_TRUE(watch.Start());
    EXPECT_FALSE(watch.Reachable());
    ASSERT_EQ(reachable.count(), 1);
    EXPECT_FALSE(reachable.takeFirst().at(0).toBool());

    // A link with an address and a default route: the network is back.
    AddLinkWithDefaultRoute("q0", "10.9.8.7/24", "10.9.8.1");
    ASSERT_TRUE(reachable.wait(kWaitMs));
    EXPECT_TRUE(reachable.takeFirst().at(0).toBool());
    EXPECT_TRUE(watch.Reachable());
    // A burst of messages makes one report: no further signal for it.
    EXPECT_FALSE(changed.wait(600));
    EXPECT_EQ(reachable.count(), 0);

    // Another address on the link while reachable: another network.
    Ip({"addr", "add", "10.9.9.7/24", "dev", "q0"});
    ASSERT_TRUE(changed.wait(kWaitMs));
    EXPECT_EQ(reachable.count(), 0);

    // The default route goes: the network is lost.
    Ip({"route", "del", "default"});
    ASSERT_TRUE(reachable.wait(kWaitMs));
    EXPECT_FALSE(reachable.takeFirst().at(0).toBool());
    EXPECT_FALSE(watch.Reachable());

    // A route through another link: back, then the link goes down: lost again.
    AddLinkWithDefaultRoute("q1", "10.7.0.2/24", "10.7.0.1");
    ASSERT_TRUE(reachable.wait(kWaitMs));
    EXPECT_TRUE(reachable.takeFirst().at(0).toBool());
    // The far end goes down: the link loses its carrier, and the route the kernel
    // keeps on it no longer counts.
    Ip({"link", "set", "q1p", "down"});
    ASSERT_TRUE(reachable.wait(kWaitMs));
    EXPECT_FALSE(reachable.takeFirst().at(0).toBool());
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread exists: a process with threads cannot enter a user namespace.
    g_isolated = Isolate();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
