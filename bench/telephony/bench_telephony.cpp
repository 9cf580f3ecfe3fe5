// Call set-up time and resource use of the engine wrapper (PjsuaApp) against a
// minimal dialer written directly on liblinphone (RawDialer), both calling through
// the same sandbox Kamailio to the same gateway in the same run.
//
//   bench_telephony [Google Benchmark options]
//
// Prints, after the benchmarks, the medians of the time from starting a call to
// 180 Ringing and to 200 OK for both, their ratios, and the RSS and CPU of each
// dialer alone in a process, registered and idle and then in a G.729 call. Exits
// non-zero when a set-up ratio misses its aim or a figure could not be measured.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "RawDialer.h"
#include "SipNetwork.h"
#include "WavFile.h"
#include "telephony/PjsuaApp.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWaitMs = 10000;
constexpr char kDial[] = "013812345678";
constexpr char kWrapperUser[] = "10001";
constexpr char kRawUser[] = "10002";
constexpr char kPassword[] = "bench-pw";
constexpr int kProbeSeconds = 10;

struct Samples {
    std::vector<double> to180Ms;
    std::vector<double> to200Ms;
};

SipNetwork* g_network = nullptr;
std::string g_dir;
std::string g_playFile;
std::map<std::string, Samples> g_samples;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

std::string Uri() {
    return std::string("sip:") + kDial + "@" + g_network->Server();
}

// Runs the Qt event loop until `done` holds, at most `timeoutMs`.
bool RunUntil(const std::function<bool()>& done, int timeoutMs) {
    if (done()) return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done()) loop.quit();
    });
    check.start(1);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// Runs the Qt event loop for `ms` and nothing else.
void RunFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The wrapper as the program runs it, with its call states time-stamped.
struct WrapperClient {
    explicit WrapperClient(const std::string& dir) {
        PjsuaEnvironment environment;
        environment.dataDir = dir;
        environment.bindAddress = "127.0.0.1";
        environment.useFiles = true;
        environment.playFile = g_playFile;
        app = std::make_unique<PjsuaApp>([] { return true; }, environment);
        QObject::connect(app.get(), &PjsuaApp::callState, [this](const CallInfo& info) {
            if (info.id != app->CallId() && info.state != CallStateCode::kDisconnected) return;
            if (info.state == CallStateCode::kEarly && !ringing) {
                ringing = true;
                ringingAt = Clock::now();
            } else if (info.state == CallStateCode::kConfirmed) {
                answered = true;
                answeredAt = Clock::now();
            } else if (info.state == CallStateCode::kDisconnected) {
                ended = true;
            }
        });
    }
    bool Start(const std::string& server, const std::string& user) {
        return app->PjsuaAppInit() && app->PjCreateAccount(user, kPassword, server, "anonymous") &&
               RunUntil([&] { return app->RegistrationStatus() != 0; }, kWaitMs) &&
               app->RegistrationStatus() == 200;
    }
    bool Call() {
        ringing = answered = ended = false;
        placedAt = Clock::now();
        return app->PjsuaStartCall(kDial) == 0;
    }
    std::unique_ptr<PjsuaApp> app;
    bool ringing = false, answered = false, ended = false;
    Clock::time_point placedAt, ringingAt, answeredAt;
};

bool WaitForGatewayRelease() {
    return !g_network->WaitForGatewayLine({"RELEASED"}, kWaitMs).empty();
}

std::unique_ptr<WrapperClient> g_wrapper;
std::unique_ptr<RawDialer> g_raw;

// One call through the wrapper: placed, answered, hung up, released by the network.
bool WrapperCall(double* to180, double* to200) {
    WrapperClient& w = *g_wrapper;
    if (!w.Call() || !RunUntil([&] { return w.answered || w.ended; }, kWaitMs) || !w.answered) return false;
    *to180 = Ms(w.ringingAt - w.placedAt);
    *to200 = Ms(w.answeredAt - w.placedAt);
    w.app->PjsuaHangup();
    return RunUntil([&] { return w.ended; }, kWaitMs) && WaitForGatewayRelease();
}

// The same call through the raw dialer.
bool RawCall(double* to180, double* to200) {
    RawDialer& d = *g_raw;
    if (!d.Call(Uri()) || !d.WaitForAnswer(kWaitMs)) return false;
    *to180 = Ms(d.ringingAt() - d.placedAt());
    *to200 = Ms(d.answeredAt() - d.placedAt());
    d.Hangup();
    return d.WaitForEnd(kWaitMs) && WaitForGatewayRelease();
}

// Both dialers, registered once, each with one call that only warms its engine up.
bool StartDialers() {
    double unused180 = 0, unused200 = 0;
    if (!g_wrapper) {
        g_wrapper = std::make_unique<WrapperClient>(g_dir + "/wrapper");
        if (!g_wrapper->Start(g_network->Server(), kWrapperUser) || !WrapperCall(&unused180, &unused200))
            return false;
    }
    if (!g_raw) {
        g_raw = std::make_unique<RawDialer>(g_dir + "/raw", g_playFile);
        if (!g_raw->Register(kRawUser, kPassword, g_network->Server(), kWaitMs) ||
            !RawCall(&unused180, &unused200))
            return false;
    }
    return true;
}

// The calls of the two dialers take turns (raw first in one pair, the wrapper
// first in the next), so that both meet the same machine: a slower spell of the
// machine, Kamailio or the gateway falls on both alike.
void BM_CallSetup_Pairs(benchmark::State& state) {
    if (!StartDialers()) {
        state.SkipWithError("a dialer did not register or call");
        return;
    }
    Samples& wrapper = g_samples["wrapper"];
    Samples& raw = g_samples["raw"];
    bool rawFirst = true;
    for (auto _ : state) {
        double w180 = 0, w200 = 0, r180 = 0, r200 = 0;
        const bool ok = rawFirst ? RawCall(&r180, &r200) && WrapperCall(&w180, &w200)
                                 : WrapperCall(&w180, &w200) && RawCall(&r180, &r200);
        if (!ok) {
            state.SkipWithError("a call did not go through");
            return;
        }
        rawFirst = !rawFirst;
        wrapper.to180Ms.push_back(w180);
        wrapper.to200Ms.push_back(w200);
        raw.to180Ms.push_back(r180);
        raw.to200Ms.push_back(r200);
        state.SetIterationTime((w200 + r200) / 1000.0);
    }
    state.counters["wrapper_to200_ms"] = Median(wrapper.to200Ms);
    state.counters["raw_to200_ms"] = Median(raw.to200Ms);
}

BENCHMARK(BM_CallSetup_Pairs)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// Resource probe: one dialer alone in this process.

struct Usage {
    double cpuSeconds = 0;
    long rssKb = 0;
};

Usage ReadUsage() {
    Usage usage;
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    usage.cpuSeconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) usage.rssKb = std::stol(line.substr(6));
    }
    return usage;
}

// Measures `window` and prints "PROBE <what> rss_kb=N cpu_pct=X".
template <typename Window>
void Measure(const char* what, Window window) {
    const Usage before = ReadUsage();
    const auto start = Clock::now();
    window();
    const Usage after = ReadUsage();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("PROBE %s rss_kb=%ld cpu_pct=%.2f\n", what, after.rssKb,
                100.0 * (after.cpuSeconds - before.cpuSeconds) / wall);
    std::fflush(stdout);
}

int RunProbe(const std::string& kind, const std::string& server, const std::string& dir,
             const std::string& playFile) {
    g_playFile = playFile;
    if (kind == "wrapper") {
        WrapperClient w(dir);
        if (!w.Start(server, kWrapperUser)) return 1;
        RunFor(1000);
        Measure("idle", [] { RunFor(kProbeSeconds * 1000); });
        if (!w.Call() || !RunUntil([&] { return w.answered; }, kWaitMs)) return 1;
        RunFor(1000);
        Measure("call", [] { RunFor(kProbeSeconds * 1000); });
        w.app->PjsuaHangup();
        RunUntil([&] { return w.ended; }, kWaitMs);
        return 0;
    }
    RawDialer d(dir, playFile);
    if (!d.Register(kRawUser, kPassword, server, kWaitMs)) return 1;
    d.RunFor(1000);
    Measure("idle", [&] { d.RunFor(kProbeSeconds * 1000); });
    if (!d.Call(std::string("sip:") + kDial + "@" + server) || !d.WaitForAnswer(kWaitMs)) return 1;
    d.RunFor(1000);
    Measure("call", [&] { d.RunFor(kProbeSeconds * 1000); });
    d.Hangup();
    d.WaitForEnd(kWaitMs);
    return 0;
}

// Runs the probe in a process of its own; its figures by window ("idle", "call").
std::map<std::string, std::pair<long, double>> Probe(const char* self, const std::string& kind) {
    std::map<std::string, std::pair<long, double>> figures;
    QProcess process;
    process.start(self,
                  {"--probe", QString::fromStdString(kind), QString::fromStdString(g_network->Server()),
                   QString::fromStdString(g_dir + "/probe-" + kind), QString::fromStdString(g_playFile)});
    if (!process.waitForFinished(4 * kProbeSeconds * 1000 + 3 * kWaitMs)) {
        process.kill();
        process.waitForFinished(kWaitMs);
        return figures;
    }
    std::istringstream lines(process.readAllStandardOutput().toStdString());
    for (std::string line; std::getline(lines, line);) {
        char what[16];
        long rss = 0;
        double cpu = 0;
        if (std::sscanf(line.c_str(), "PROBE %15s rss_kb=%ld cpu_pct=%lf", what, &rss, &cpu) == 3)
            figures[what] = {rss, cpu};
    }
    WaitForGatewayRelease();
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 6 && std::string(argv[1]) == "--probe") return RunProbe(argv[2], argv[3], argv[4], argv[5]);

    if (SipNetwork::KamailioBinary().empty()) {
        std::fprintf(stderr, "bench_telephony: kamailio is not installed; nothing measured\n");
        return 1;
    }
    QTemporaryDir dir;
    g_dir = dir.path().toStdString();
    g_playFile = g_dir + "/microphone.wav";
    WavFile::WriteTone(g_playFile, 1000, 0.5, 30000);
    SipNetwork::Options options;
    options.kamailioTemplate = QUELMI_SIP_TEMPLATE;
    options.gatewayBinary = QUELMI_GATEWAY_BIN;
    options.subscribers = {{kWrapperUser, kPassword}, {kRawUser, kPassword}};
    options.answerDelayMs = 0;
    SipNetwork network(options);
    std::string error;
    if (!network.Start(&error)) {
        std::fprintf(stderr, "bench_telephony: the SIP network did not start: %s\n", error.c_str());
        return 1;
    }
    g_network = &network;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_wrapper.reset();
    g_raw.reset();

    // The wrapper may take at most 1.1 times the raw dialer's time to 180 and to 200.
    constexpr double kAim = 1.1;
    int status = 0;
    const Samples& w = g_samples["wrapper"];
    const Samples& r = g_samples["raw"];
    std::printf("\nCall set-up on loopback, medians of %zu calls each (baseline: RawLiblinphone, same run)\n",
                w.to200Ms.size());
    if (w.to200Ms.empty() || r.to200Ms.empty()) {
        std::printf("  a dialer placed no call: nothing to compare\n");
        status = 1;
    } else {
        const std::pair<const char*, std::pair<double, double>> figures[] = {
            {"to 180", {Median(w.to180Ms), Median(r.to180Ms)}},
            {"to 200", {Median(w.to200Ms), Median(r.to200Ms)}}};
        for (const auto& [what, medians] : figures) {
            const double ratio = medians.first / medians.second;
            const bool held = ratio <= kAim;
            std::printf("  %s: wrapper %.1f ms, raw %.1f ms, ratio %.2f (aim: at most %.1f)%s\n", what,
                        medians.first, medians.second, ratio, kAim, held ? "" : "  AIM MISSED");
            if (!held) status = 1;
        }
    }

    auto wrapper = Probe(argv[0], "wrapper");
    auto raw = Probe(argv[0], "raw");
    std::printf("\nOne dialer alone in a process, %d s windows (baseline: RawLiblinphone)\n", kProbeSeconds);
    for (const char* what : {"idle", "call"}) {
        if (!wrapper.count(what) || !raw.count(what)) {
            std::printf("  %s: probe failed\n", what);
            status = 1;
            continue;
        }
        std::printf("  %s: RSS wrapper %ld KiB, raw %ld KiB, ratio %.2f; CPU wrapper %.2f %%, raw %.2f %%\n",
                    what, wrapper[what].first, raw[what].first,
                    static_cast<double>(wrapper[what].first) / static_cast<double>(raw[what].first),
                    wrapper[what].second, raw[what].second);
    }
    return status;
}
