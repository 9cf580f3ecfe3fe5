// The GUI thread and the memory of the engine wrapper under a hostile network:
// 1,000 incoming INVITEs in 10 s from the SIP server itself, then a table of
// hostile datagrams (refused methods, long lines, an oversized one) from the
// server and from a stranger, against the same wrapper idle in the same run.
//
//   bench_hostile
//
// The wrapper runs on this thread as in the program (its timer, its socket
// watch); a 2 ms timer beside it measures the longest stall of the thread. The
// server is a bare UDP peer that registers the account. Prints per phase the
// longest stall, the longest engine tick and the RSS; exits non-zero when the
// stall exceeds both 100 ms and 1.5 times the idle stall, or the RSS after a
// phase is more than 2 MiB above the idle RSS.
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "SipPeer.h"
#include "telephony/PjsuaApp.h"

namespace {

constexpr int kProbeIntervalMs = 2;
constexpr int kIdleMs = 10000;
constexpr int kFloodInvites = 1000;
constexpr int kFloodMs = 10000;
constexpr int kSettleMs = 3000;
constexpr int kTableRounds = 20;
constexpr double kStallAimMs = 100.0;
constexpr double kStallAimRatio = 1.5;
constexpr long kRssAimKb = 2048;

long RssKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

// The longest gap between two ticks of a 2 ms timer, beyond its interval.
class StallProbe {
public:
    StallProbe() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const double now = clock_.nsecsElapsed() / 1e6;
            if (last_ >= 0) longest_ = std::max(longest_, now - last_ - kProbeIntervalMs);
            last_ = now;
        });
        clock_.start();
        timer_.start(kProbeIntervalMs);
    }
    double TakeLongest() {
        const double longest = longest_;
        longest_ = 0;
        return longest;
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    double last_ = -1;
    double longest_ = 0;
};

// Runs the event loop for `ms`, calling `step` (when set) every `stepMs`.
// The server's 486 answers counted so far (what the peers receive is not kept).
int g_declined = 0;

void RunFor(int ms, SipPeer& server, SipPeer& stranger, const std::function<void()>& step = {},
            int stepMs = 0) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        server.Poll();
        stranger.Poll();
        g_declined += server.Count("SIP/2.0 486");
        server.received.clear();
        stranger.received.clear();
    });
    poll.start(5);
    QTimer stepper;
    if (step) {
        QObject::connect(&stepper, &QTimer::timeout, step);
        stepper.start(stepMs);
    }
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

std::string Registered(const std::string& request) {
    std::string contact;
    for (const std::string& line : SipPeer::Lines(request, "Contact")) contact += line + "\r\n";
    return SipPeer::Reply(request, "200 OK", contact + "Expires: 300\r\n");
}

struct Phase {
    const char* what;
    double stallMs;
    double tickMs;
    long rssKb;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    SipPeer server;
    SipPeer stranger;
    if (!dir.isValid() || !server.Ok() || !stranger.Ok()) {
        std::fprintf(stderr, "bench_hostile: no folder or no loopback socket\n");
        return 1;
    }
    server.answer = [](const std::string& request) {
        return request.rfind("REGISTER ", 0) == 0 ? Registered(request) : std::string();
    };

    PjsuaEnvironment environment;
    environment.dataDir = dir.path().toStdString();
    environment.bindAddress = "127.0.0.1";
    environment.useFiles = true;
    PjsuaApp wrapper([] { return true; }, environment);
    int foreignCalls = 0;
    QObject::connect(&wrapper, &PjsuaApp::callState, [&](const CallInfo&) { ++foreignCalls; });
    if (!wrapper.PjsuaAppInit() ||
        !wrapper.PjCreateAccount("10001", "bench-pw", server.Address(), "anonymous")) {
        std::fprintf(stderr, "bench_hostile: the engine did not start\n");
        return 1;
    }
    QElapsedTimer waited;
    waited.start();
    while (wrapper.RegistrationStatus() == 0 && waited.elapsed() < 10000) RunFor(50, server, stranger);
    if (wrapper.RegistrationStatus() != 200) {
        std::fprintf(stderr, "bench_hostile: the account did not register\n");
        return 1;
    }
    const std::string client = "127.0.0.1:" + std::to_string(wrapper.SipPort());
    const int port = wrapper.SipPort();

    StallProbe probe;
    std::vector<Phase> phases;
    auto measure = [&](const char* what) {
        phases.push_back({what, probe.TakeLongest(), wrapper.LongestTickMs(), RssKb()});
        wrapper.ResetLongestTick();
    };
    RunFor(1000, server, stranger);
    probe.TakeLongest();
    wrapper.ResetLongestTick();

    // Idle: the baseline.
    RunFor(kIdleMs, server, stranger);
    measure("idle");

    // 1,000 INVITEs in 10 s from the server.
    int sent = 0;
    RunFor(
        kFloodMs + kSettleMs, server, stranger,
        [&] {
            if (sent < kFloodInvites) {
                server.SendTo(port, server.Request("INVITE", client));
                ++sent;
            }
        },
        kFloodMs / kFloodInvites);
    measure("1,000 INVITEs");

    // The hostile table, from the server and from a stranger, round after round.
    const std::string longName = "\"" + std::string(1000, 'N') + "\"";
    const std::vector<std::string> table = {
        server.Request("MESSAGE", client, "Content-Type: text/plain\r\n"),
        server.Request("REFER", client, "Refer-To: <sip:13900000000@127.0.0.1>\r\n"),
        server.Request("SUBSCRIBE", client, "Event: presence\r\n"),
        server.Request("NOTIFY", client, "Event: refer\r\n"),
        server.Request("PUBLISH", client, "Event: presence\r\n"),
        server.Request("INFO", client),
        server.Request("INVITE", client, "", longName),
        server.Request("OPTIONS", client, "", "\"x\"", "", std::string(10000, 'v')),
        server.Request("OPTIONS", client, "Authorization: Digest " + std::string(60000, 'a') + "\r\n"),
        server.Request("OPTIONS", client),
    };
    std::size_t next = 0;
    RunFor(
        static_cast<int>(kTableRounds * table.size() * 20) + kSettleMs, server, stranger,
        [&] {
            if (next >= kTableRounds * table.size()) return;
            const std::string& bytes = table[next % table.size()];
            server.SendTo(port, bytes);
            stranger.SendTo(port, bytes);
            ++next;
        },
        20);
    measure("hostile table");

    const Phase& idle = phases.front();
    int status = 0;
    std::printf(
        "\nGUI thread and memory under a hostile network (baseline: the same wrapper idle, same run)\n");
    for (const Phase& p : phases) {
        const bool stallHeld = p.stallMs <= kStallAimMs || p.stallMs <= kStallAimRatio * idle.stallMs;
        const bool rssHeld = p.rssKb - idle.rssKb <= kRssAimKb;
        std::printf(
            "  %-14s longest stall %6.1f ms, longest engine tick %6.1f ms, RSS %ld KiB (%+ld KiB)%s%s\n",
            p.what, p.stallMs, p.tickMs, p.rssKb, p.rssKb - idle.rssKb, stallHeld ? "" : "  STALL AIM MISSED",
            rssHeld ? "" : "  RSS AIM MISSED");
        if (!stallHeld || !rssHeld) status = 1;
    }
    std::printf("  aims: stall within %.0f ms or %.1fx idle; RSS within %ld KiB of idle\n", kStallAimMs,
                kStallAimRatio, kRssAimKb);
    std::printf("  INVITEs sent %d, declined %d; calls that reached the program: %d\n", sent, g_declined,
                foreignCalls);
    if (wrapper.RegistrationStatus() != 200 || foreignCalls != 0 || g_declined < sent) status = 1;
    return status;
}
