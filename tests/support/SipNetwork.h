#pragma once

#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

// The sandbox SIP network for one test: Kamailio on a free loopback port with a
// subscriber table of its own, and the telephone-network gateway registered
// behind it. Everything lives in a temporary folder and is stopped (by PID,
// bounded in time) when the object goes away.
//
// Waiting functions keep the Qt event loop of the test running, so an engine
// iterated by a timer in the test process goes on working while they wait.
class SipNetwork {
public:
    struct Options {
        std::string kamailioTemplate;                                  // sandbox/sip/kamailio.cfg.in
        std::string gatewayBinary;                                     // quelmi-sandbox-gateway
        std::vector<std::pair<std::string, std::string>> subscribers;  // user, password
        std::vector<std::string> extraGateways;  // more network endpoints, each under its own user
        int answerDelayMs = 200;
        int maxCallSeconds = 600;
        int toneHz = 440;
        std::string reportUrl;  // where the gateways report call durations; empty: they only print them
        // An SQLite file that already holds Kamailio's `subscriber` table (the sandbox
        // service's state file, so accounts signed up there can register); empty: a
        // file of the network's own with just `subscribers`.
        std::string subscriberDb;
        int startTimeoutMs = 20000;
    };

    static constexpr const char* kGatewayUser = "gateway";

    // The Kamailio binary, or empty when it is not installed.
    static std::string KamailioBinary();

    explicit SipNetwork(Options options);
    ~SipNetwork();

    SipNetwork(const SipNetwork&) = delete;
    SipNetwork& operator=(const SipNetwork&) = delete;

    // Starts Kamailio and the gateway and waits until the gateway is registered.
    // False with `error` filled when anything failed.
    bool Start(std::string* error);

    // Stops Kamailio (the gateways keep running): the SIP server has gone away.
    void StopRegistrar();
    // Starts Kamailio again on the same port and, with `freshGateways`, the gateways
    // afresh so they are registered again (their calls end). False with `error`
    // filled when it failed.
    bool RestartRegistrar(std::string* error, bool freshGateways = true);

    int Port() const { return port_; }
    std::string Server() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string Dir() const { return dir_.path().toStdString(); }
    // The working folder of a gateway (its events, recordings and engine log).
    std::string GatewayDir(const std::string& user = kGatewayUser) const {
        return Dir() + "/gateway-" + user;
    }

    // Kamailio's "QUELMI ..." lines and a gateway's event lines, as seen so far.
    std::vector<std::string> RegistrarLines() const;
    std::vector<std::string> GatewayLines(const std::string& user = kGatewayUser) const;

    // Waits, at most `timeoutMs`, for the first line not returned by an earlier
    // wait that holds every text of `parts`. The line, or empty on time-out.
    std::string WaitForRegistrarLine(const std::vector<std::string>& parts, int timeoutMs);
    std::string WaitForGatewayLine(const std::vector<std::string>& parts, int timeoutMs,
                                   const std::string& user = kGatewayUser);

    // Sends one command line to a gateway ("hangup", "call <uri>", ...).
    void GatewayCommand(const std::string& line, const std::string& user = kGatewayUser);

    // Runs the event loop until `done` holds or `timeoutMs` passed; the last value of `done`.
    static bool Pump(const std::function<bool()>& done, int timeoutMs);

private:
    bool WriteSubscribers(std::string* error);
    std::string SubscriberDb() const;
    bool StartKamailio(std::string* error, bool samePort = false);
    struct Gateway {
        std::string user;
        std::string password;
        std::unique_ptr<QProcess> process;
        std::set<size_t> taken;  // event lines already returned by a wait
    };
    bool StartGateway(Gateway& gateway, std::string* error);
    Gateway* Find(const std::string& user);
    static std::vector<std::string> ReadLines(const std::string& path, const std::string& marker);
    static void Stop(QProcess& process);

    Options options_;
    QTemporaryDir dir_;
    int port_ = 0;
    QProcess kamailio_;
    std::vector<Gateway> gateways_;
    std::set<size_t> registrarTaken_;  // lines already returned by a wait
};
