// quelmi-sandbox-service: the local stand-in for the Quelmi service's HTTP/JSON
// interface and for the mobile-number location service. Every listener binds
// 127.0.0.1; nothing leaves the machine.
#include <httplib.h>
#include <openssl/rand.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "AccountStore.h"
#include "Billing.h"
#include "Installer.h"
#include "LocationService.h"
#include "SandboxLog.h"
#include "SandboxOptions.h"
#include "ServiceApi.h"
#include "SilentMode.h"

namespace {

const char kHost[] = "127.0.0.1";

// Builds 10 characters from a 32-character alphabet. Because 256 is a multiple of 32, byte % 32
// picks every character equally often.
std::string RandomPassword() {
    static const char kAlphabet[] = "abcdefghijkmnpqrstuvwxyz23456789";
    std::string password;
    while (password.size() < 10) {
        unsigned char byte = 0;
        if (RAND_bytes(&byte, 1) != 1) return "quelmi2024";
        password += kAlphabet[byte % 32];
    }
    return password;
}

// The seeded demo account: created when the state is new.
Account SeedDemo(AccountStore& store, const SandboxOptions& options, int64_t now) {
    // An empty demoPassword option means a random password. It appears in the start-up log, so the
    // account can still be used.
    Account demo = Billing::NewAccount(
        options.demoMobile, options.demoPassword.empty() ? RandomPassword() : options.demoPassword, now);
    demo.basicFen = 2000;
    demo.giftFen = 500;
    demo.directMinutes = 30;
    // The VIP period runs 30 days from `now`, which main takes from api.Now().
    demo.vipUntil = now + 30 * Billing::kDay;
    return store.Create(demo);
}

// With wanted 0 the system picks a free port, reported through *port. bind_to_any_port gives a
// negative number on failure, hence the > 0 test.
bool Bind(httplib::Server& server, int wanted, int* port) {
    if (wanted == 0) {
        *port = server.bind_to_any_port(kHost);
        return *port > 0;
    }
    *port = wanted;
    return server.bind_to_port(kHost, wanted);
}

// Writes the client's INI file with CRLF line ends: the URLs actually bound, both signing keys, a
// [sip] section only when a SIP server is set, and the installer's public key.
bool WriteClientConfig(const SandboxOptions& options, const std::string& baseUrl,
                       const std::string& locationUrl, const std::string& publisherKey) {
    std::string text = "[service]\r\nbaseUrl=" + baseUrl + "\r\nlocationUrl=" + locationUrl +
                       "\r\nsignKey=" + options.signKey + "\r\nsignupKey=" + options.signupKey + "\r\n";
    if (!options.sipServer.empty()) text += "[sip]\r\nserver=" + options.sipServer + "\r\n";
    text += "[update]\r\npublisherKey=" + publisherKey + "\r\n";
    // The text goes to a side file in the same folder and is then renamed over the target. A
    // reader therefore sees either the old file or the complete new one, and the file holding the
    // keys is already 0600 when it appears under its real name.
    std::string temporary = options.clientConfig + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out || !(out << text) || !out.flush()) return false;
    }
    ::chmod(temporary.c_str(), 0600);
    return std::rename(temporary.c_str(), options.clientConfig.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    SandboxOptions options;
    std::string message;
    bool helpOnly = false;
    // Parse fails both for bad arguments and for a help request. Help goes to stdout with status
    // 0, errors to stderr with status 2.
    if (!options.Parse(argc, argv, &message, &helpOnly)) {
        std::fprintf(helpOnly ? stdout : stderr, "%s\n", message.c_str());
        return helpOnly ? 0 : 2;
    }

    // SIGINT and SIGTERM are taken by sigwait below; every thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // This has to come before any std::thread or server worker exists, because threads made
    // earlier would keep SIGINT unblocked and could take the signal in place of sigwait.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A write to a client that has hung up then fails with an error instead of ending the process.
    signal(SIGPIPE, SIG_IGN);

    AccountStore store;
    std::string error;
    if (!store.Open(options.statePath, options.sipDomain, &error)) {
        std::fprintf(stderr, "quelmi-sandbox-service: state %s: %s\n", options.statePath.c_str(),
                     error.c_str());
        return 1;
    }
    Installer installer;
    if (!installer.Init(options.signingKey, options.latestVersion, static_cast<size_t>(options.installerSize),
                        &error)) {
        std::fprintf(stderr, "quelmi-sandbox-service: %s\n", error.c_str());
        return 1;
    }

    ServiceApi api(store, options, installer);
    std::optional<Account> demo;
    try {
        // A new state gets the demo account. An existing state is searched by the demo mobile
        // number, and demo stays empty when no account has it. An exception from either path ends
        // start-up with status 1.
        demo = store.Empty() ? SeedDemo(store, options, api.Now()) : store.ByMobile(options.demoMobile);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quelmi-sandbox-service: demo account: %s\n", e.what());
        return 1;
    }

    httplib::Server service;
    httplib::Server location;
    SilentMode silent;
    for (httplib::Server* server : {&service, &location}) {
        server->set_payload_max_length(64 * 1024);
        server->set_read_timeout(10, 0);
        server->set_write_timeout(10, 0);
        // Held requests each keep a worker: room for many, and for the control requests beside them.
        server->new_task_queue = [] { return new httplib::ThreadPool(64); };
        // Runs before routing for each request. Every path outside /sandbox/ goes through
        // silent.Hold first, with its leading slash cut off, while the /sandbox/ control routes
        // skip it and so stay reachable. Unhandled lets normal routing go on.
        server->set_pre_routing_handler([&silent](const httplib::Request& req, httplib::Response&) {
            if (req.path.rfind("/sandbox/", 0) != 0) silent.Hold(req.path.substr(1));
            return httplib::Server::HandlerResponse::Unhandled;
        });
    }
    service.Post("/sandbox/silent", [&silent](const httplib::Request& req, httplib::Response& res) {
        const std::string on = req.get_param_value("on");
        // Only an exact "0" or "1" counts. A missing parameter reads as empty, so it also gets
        // result 102 and leaves the mode unchanged.
        if (on != "0" && on != "1") {
            res.set_content("{\"result\":102,\"reason\":\"on=0 or on=1\"}", "application/json");
            return;
        }
        silent.Set(on == "1");
        res.set_content("{\"result\":0,\"reason\":\"\"}", "application/json");
    });
    auto held = [&silent](const httplib::Request&, httplib::Response& res) {
        res.set_content("{\"result\":0,\"reason\":\"\",\"held\":" + std::to_string(silent.Held()) + "}",
                        "application/json");
    };
    service.Get("/sandbox/held", held);
    service.Post("/sandbox/held", held);
    auto locate = [](const httplib::Request& req, httplib::Response& res) {
        // Any other query gets a 404 with no body.
        if (req.get_param_value("ct") != "index" || req.get_param_value("ac") != "get_mobile_local") {
            res.status = 404;
            return;
        }
        res.set_content(LocationService::Reply(req.get_param_value("mobile")), "text/html; charset=utf-8");
    };
    location.Get("/", locate);
    location.Post("/", locate);

    int servicePort = 0;
    int locationPort = 0;
    // Binding happens before any thread starts, so a port in use ends start-up here, and the real
    // ports are known before the URLs are built.
    if (!Bind(service, options.port, &servicePort) || !Bind(location, options.locationPort, &locationPort)) {
        std::fprintf(stderr, "quelmi-sandbox-service: cannot listen on %s:%d / %d\n", kHost, options.port,
                     options.locationPort);
        return 1;
    }
    std::string baseUrl = "http://" + std::string(kHost) + ":" + std::to_string(servicePort) + "/";
    std::string locationUrl = "http://" + std::string(kHost) + ":" + std::to_string(locationPort);
    api.SetBaseUrl(baseUrl);
    api.Register(service);

    // Written only after binding, so a port the system picked lands in the file. An empty
    // clientConfig option skips the file.
    if (!options.clientConfig.empty() &&
        !WriteClientConfig(options, baseUrl, locationUrl, installer.PublicKeyHex())) {
        std::fprintf(stderr, "quelmi-sandbox-service: cannot write %s\n", options.clientConfig.c_str());
        return 1;
    }

    std::thread serviceThread([&service] { service.listen_after_bind(); });
    std::thread locationThread([&location] { location.listen_after_bind(); });
    // Announce readiness only once both accept connections (a stop before that would be lost).
    for (int i = 0; i < 500 && !(service.is_running() && location.is_running()); ++i) {
        // Waits at most 500 × 10 ms = 5 s. If the servers are not running by then, start-up
        // carries on anyway.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    if (demo) {
        SandboxLog("demo account: id=" + std::to_string(demo->id) + " mobile=" + demo->mobile +
                   " password=" + demo->password);
    } else {
        SandboxLog("demo account: none with mobile " + options.demoMobile);
    }
    SandboxLog("publisher key: " + installer.PublicKeyHex());
    SandboxLog("listening: service=" + baseUrl + " location=" + locationUrl);

    int signalNumber = 0;
    // The main thread sleeps here. SIGINT and SIGTERM are blocked in every thread, so they arrive
    // only through this call.
    sigwait(&stopSignals, &signalNumber);
    SandboxLog("stopping");
    // SilentMode is stopped before the servers, because stop() joins each worker pool and workers
    // may still be inside Hold from the pre-routing hook.
    silent.Stop();
    service.stop();
    location.stop();
    serviceThread.join();
    locationThread.join();
    return 0;
}
