// Places many calls through a private PulseAudio server and the sandbox SIP
// network, the way a user does on a desktop, and hangs up at random moments in
// every call state: before the network answers, while it rings, as it answers,
// during the call, or lets the network hang up first. Key tones play before,
// during and right after calls; mute and levels change during calls.
//
//   quelmi-soak [--calls N] [--minutes M] [--seed S]
//
// Prints one line per call and, at the end, "SOAK calls=N stuck=K rss50=A rssLast=B
// ..." (kB) with the growth per call from call 50 to the last: the least-squares
// slope of the resident set and of the allocator's bytes in use over those calls.
// Exit status 0 when every call ended and neither slope is above 2 kB per call,
// fitted over at least 100 calls; 1 otherwise. (Allocator noise is a step or two
// of the resident set, up to about 300 kB: over the 250 calls that `make soak`
// fits that is about 1.3 kB per call at most, while steady growth of 4 kB per call
// fits to 4.) A crash ends the process itself (the calling script reports it).
#include <malloc.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "SipNetwork.h"
#include "SoundServer.h"
#include "telephony/CallInfo.h"
#include "telephony/PjsuaApp.h"

namespace {

constexpr char kUser[] = "10001";
constexpr char kPassword[] = "Soak-9xQ2-secret";
constexpr int kWaitMs = 15000;
// Memory is judged from this call on (the engine's caches fill during the first calls).
constexpr int kSteadyFromCall = 50;
// Growth per call above this, fitted over at least kMinFittedCalls calls, is growth.
constexpr double kMaxGrowthKbPerCall = 2.0;
constexpr int kMinFittedCalls = 100;

long RssKb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Bytes the allocator has handed out and not had back (all arenas).
long HeapKb() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long>((info.uordblks + info.hblkhd) / 1024);
}

// The least-squares slope of `values` against their call numbers (kB per call).
double Slope(const std::vector<std::pair<int, long>>& values) {
    const double n = static_cast<double>(values.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto& [x, y] : values) {
        sx += x;
        sy += static_cast<double>(y);
        sxx += static_cast<double>(x) * x;
        sxy += static_cast<double>(x) * static_cast<double>(y);
    }
    const double d = n * sxx - sx * sx;
    return d > 0 ? (n * sxy - sx * sy) / d : 0.0;
}

void Wait(int ms) {
    SipNetwork::Pump([] { return false; }, ms);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int calls = 200;
    int minutes = 14;
    unsigned seed = 15;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--calls") == 0) calls = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--minutes") == 0) minutes = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--seed") == 0) seed = static_cast<unsigned>(std::atoi(argv[i + 1]));
    }
    const QDeadlineTimer deadline(static_cast<qint64>(minutes) * 60 * 1000);

    SoundServer sound;
    std::string error;
    if (!sound.Start(&error)) {
        std::fprintf(stderr, "soak: %s\n", error.c_str());
        return 2;
    }
    SipNetwork::Options options;
    options.kamailioTemplate = QUELMI_SIP_TEMPLATE;
    options.gatewayBinary = QUELMI_GATEWAY_BIN;
    options.subscribers = {{kUser, kPassword}};
    options.answerDelayMs = 400;  // a ringing phase to hang up in
    SipNetwork network(options);
    if (!network.Start(&error)) {
        std::fprintf(stderr, "soak: %s\n", error.c_str());
        return 2;
    }

    QTemporaryDir dir;
    PjsuaEnvironment environment;
    environment.dataDir = dir.path().toStdString() + "/data";
    environment.bindAddress = "127.0.0.1";
    PjsuaApp engine([] { return true; }, environment);
    int lastState = CallStateCode::kNull;
    int lastId = -1;
    QObject::connect(&engine, &PjsuaApp::callState, [&](const CallInfo& info) {
        lastId = info.id;
        lastState = info.state;
    });
    if (!engine.PjsuaAppInit() || !engine.HasDefaultAudioDevices()) {
        std::fprintf(stderr, "soak: the engine did not start on the sound server\n");
        return 2;
    }
    engine.PjCreateAccount(kUser, kPassword, network.Server(), "anonymous");
    if (!SipNetwork::Pump([&] { return engine.RegistrationStatus() == 200; }, kWaitMs)) {
        std::fprintf(stderr, "soak: no registration\n");
        return 2;
    }
    std::printf("soak: engine log %s\n", engine.LogPath().c_str());

    std::mt19937 random(seed);
    auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
    auto between = [&](int low, int high) { return low + static_cast<int>(random() % (high - low + 1)); };
    const char* digits = "0123456789*#";
    auto tones = [&] {
        std::string d;
        for (int n = between(1, 3); n > 0; --n) d += digits[random() % 12];
        engine.PjsuaPlayDigits(d);
    };

    long rss50 = 0;
    long rssLast = 0;
    std::vector<std::pair<int, long>> rssFrom50, heapFrom50;  // (call, kB)
    int done = 0;
    int stuck = 0;
    for (int call = 1; call <= calls && !deadline.hasExpired(); ++call) {
        if (chance(30)) tones();
        if (engine.PjsuaStartCall("013812345678") != 0) {
            std::printf("call %d: refused\n", call);
            ++stuck;
            continue;
        }
        const int id = engine.CallId();
        const int mode = between(0, 5);
        const char* how = "";
        switch (mode) {
            case 0:  // at once, before any answer from the network
                how = "at-once";
                break;
            case 1:  // while it rings
                how = "ringing";
                SipNetwork::Pump([&] { return lastId == id && lastState == CallStateCode::kEarly; }, kWaitMs);
                Wait(between(0, 200));
                break;
            case 2:  // just as it is answered
                how = "on-answer";
                SipNetwork::Pump([&] { return lastId == id && lastState >= CallStateCode::kConfirmed; },
                                 kWaitMs);
                break;
            default: {  // during the call, with tones, mute and levels
                how = "in-call";
                SipNetwork::Pump([&] { return lastId == id && lastState >= CallStateCode::kConfirmed; },
                                 kWaitMs);
                for (int step = between(1, 6); step > 0; --step) {
                    if (chance(50)) tones();
                    if (chance(40)) engine.PjsuaSetSpeakerLevel(chance(30) ? 0.0f : between(1, 10) / 10.0f);
                    if (chance(40)) engine.PjsuaSetMicLevel(chance(30) ? 0.0f : between(1, 10) / 10.0f);
                    Wait(between(20, 300));
                }
                if (mode == 5) {  // the network hangs up first
                    how = "remote-hangup";
                    network.GatewayCommand("hangup");
                    SipNetwork::Pump(
                        [&] { return lastId == id && lastState == CallStateCode::kDisconnected; }, kWaitMs);
                }
                break;
            }
        }
        if (chance(50)) tones();
        engine.PjsuaHangup();
        if (chance(60)) tones();  // right after "挂断"
        const bool ended = SipNetwork::Pump(
            [&] { return lastId == id && lastState == CallStateCode::kDisconnected; }, kWaitMs);
        if (chance(40)) tones();
        if (!ended) ++stuck;
        ++done;
        // Let the engine release the call (and the tones finish) before the next.
        Wait(between(0, 400));
        const long rss = RssKb();
        const long heap = HeapKb();
        if (call == kSteadyFromCall) rss50 = rss;
        if (call >= kSteadyFromCall) {
            rssFrom50.emplace_back(call, rss);
            heapFrom50.emplace_back(call, heap);
        }
        rssLast = rss;
        std::printf("call %d: %s %s rss=%ldkB heap=%ldkB\n", call, how, ended ? "ended" : "STUCK", rss, heap);
        std::fflush(stdout);
    }
    engine.PjsuaAppDestroy(true);
    const double rssSlope = Slope(rssFrom50);
    const double heapSlope = Slope(heapFrom50);
    const bool fitted = static_cast<int>(rssFrom50.size()) >= kMinFittedCalls;
    const bool grew = rssSlope > kMaxGrowthKbPerCall || heapSlope > kMaxGrowthKbPerCall;
    const bool pass = stuck == 0 && done == calls && fitted && !grew;
    std::printf(
        "SOAK calls=%d stuck=%d rss50=%ldkB rssLast=%ldkB growth=%ldkB rssSlope=%.2fkB/call "
        "heapSlope=%.2fkB/call over %zu calls (aim: at most %.1f kB/call over at least %d calls) %s\n",
        done, stuck, rss50, rssLast, done >= kSteadyFromCall ? rssLast - rss50 : 0L, rssSlope, heapSlope,
        rssFrom50.size(), kMaxGrowthKbPerCall, kMinFittedCalls, pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
