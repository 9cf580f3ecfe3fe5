// The engine's SIP socket watch: which descriptors it finds, and that a waiting
// datagram wakes it, on plain loopback sockets standing in for the engine's.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "SipNetwork.h"
#include "telephony/SipSocketWatch.h"

namespace {

constexpr int kWaitMs = 5000;

// A socket of `type` bound to 127.0.0.1:`port` (0: any free port), closed at the end.
struct Bound {
    int fd = -1;
    int port = 0;
    Bound(int type, int wantedPort = 0) {
        fd = ::socket(AF_INET, type, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(wantedPort));
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return;
        socklen_t length = sizeof(address);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~Bound() { Close(); }
    void Close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    bool Ok() const { return fd >= 0 && port > 0; }
};

void SendTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    ::sendto(fd, "SIP", 3, 0, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::close(fd);
}

bool ReadOne(int fd) {
    char buffer[64];
    return ::recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT) > 0;
}

void RunEventsFor(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(SipSocketWatch, FindsTheUdpSocketsOfThePortOnly) {
    Bound udp(SOCK_DGRAM);
    ASSERT_TRUE(udp.Ok());
    Bound tcp(SOCK_STREAM, udp.port);  // the same number, another protocol
    Bound other(SOCK_DGRAM);
    ASSERT_TRUE(tcp.Ok());
    ASSERT_TRUE(other.Ok());
    EXPECT_EQ(SipSocketWatch::FindUdpSockets(udp.port), std::vector<int>{udp.fd});
    EXPECT_EQ(SipSocketWatch::FindUdpSockets(other.port), std::vector<int>{other.fd});
    EXPECT_TRUE(SipSocketWatch::FindUdpSockets(0).empty());
    const int freePort = other.port;
    other.Close();
    EXPECT_TRUE(SipSocketWatch::FindUdpSockets(freePort).empty());
}

TEST(SipSocketWatch, AWaitingDatagramWakesItAndAReplacedSocketIsFollowed) {
    auto sip = std::make_unique<Bound>(SOCK_DGRAM);
    ASSERT_TRUE(sip->Ok());
    int wakeups = 0;
    int read = 0;
    SipSocketWatch watch([&] {
        ++wakeups;
        // As the engine does: one datagram per wake-up.
        read += ReadOne(sip->fd) ? 1 : 0;
    });
    watch.Watch(sip->port);
    EXPECT_EQ(watch.Descriptors(), std::vector<int>{sip->fd});
    SendTo(sip->port);
    SendTo(sip->port);
    EXPECT_TRUE(SipNetwork::Pump([&] { return read == 2; }, kWaitMs));
    EXPECT_EQ(wakeups, 2);

    // The engine closes its socket and opens another on the same port (it may
    // get the same descriptor number): the watch notices at the next look.
    const int port = sip->port;
    sip.reset();
    sip = std::make_unique<Bound>(SOCK_DGRAM, port);
    ASSERT_TRUE(sip->Ok());
    watch.Watch(port);
    EXPECT_EQ(watch.Descriptors(), std::vector<int>{sip->fd});
    SendTo(port);
    EXPECT_TRUE(SipNetwork::Pump([&] { return read == 3; }, kWaitMs));

    // And on another port.
    auto moved = std::make_unique<Bound>(SOCK_DGRAM);
    ASSERT_TRUE(moved->Ok());
    sip.reset();
    sip = std::move(moved);
    watch.Watch(sip->port);
    EXPECT_EQ(watch.Port(), sip->port);
    SendTo(sip->port);
    EXPECT_TRUE(SipNetwork::Pump([&] { return read == 4; }, kWaitMs));

    watch.Watch(0);
    EXPECT_TRUE(watch.Descriptors().empty());
    SendTo(sip->port);
    RunEventsFor(200);
    EXPECT_EQ(read, 4);
}

// A datagram nobody reads keeps the socket readable: the wake-ups stop at the
// bound until the next timer tick resumes them.
TEST(SipSocketWatch, AnUnreadSocketWakesItAtMostABoundedNumberOfTimesPerTick) {
    Bound sip(SOCK_DGRAM);
    ASSERT_TRUE(sip.Ok());
    int wakeups = 0;
    SipSocketWatch watch([&] { ++wakeups; });
    watch.Watch(sip.port);
    SendTo(sip.port);
    EXPECT_TRUE(SipNetwork::Pump([&] { return wakeups >= SipSocketWatch::kMaxWakeupsPerResume; }, kWaitMs));
    RunEventsFor(200);
    EXPECT_EQ(wakeups, SipSocketWatch::kMaxWakeupsPerResume);
    watch.Resume();
    EXPECT_TRUE(
        SipNetwork::Pump([&] { return wakeups == 2 * SipSocketWatch::kMaxWakeupsPerResume; }, kWaitMs));
    RunEventsFor(100);
    EXPECT_EQ(wakeups, 2 * SipSocketWatch::kMaxWakeupsPerResume);
    EXPECT_TRUE(ReadOne(sip.fd));
}

}  // namespace
