/*
 * Assembles a throwaway SIP setup from external programs, all of them children of the test process
 * in one temporary folder. Start writes the subscriber rows with the sqlite3 tool, fills a
 * Kamailio configuration template and waits until Kamailio's UDP port shows up in /proc/net/udp.
 * It then starts each gateway and waits for its READY line. Tests watch progress by polling
 * Kamailio's log and each gateway's events.log through Pump, which keeps the Qt event loop
 * turning. Each log has its own set of line indexes already handed out, so repeated waits move
 * forward through the output instead of matching the same line twice.
 */
#include "SipNetwork.h"
#include "TestFiles.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <csignal>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

namespace {

// These bound each wait for a process to start, finish or take a write, and each wait for sqlite3,
// at 5 s; Kamailio gets five attempts to start.
constexpr int kStopTimeoutMs = 5000;
constexpr int kAttempts = 5;

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    // Searching again after the inserted text means a replacement that itself contains `from` is
    // not expanded again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Doubles each single quote inside the literal, so O'Brien becomes 'O''Brien'.
std::string SqlText(const std::string& value) {
    std::string quoted = "'";
    for (char c : value) {
        if (c == '\'') quoted += '\'';
        quoted += c;
    }
    return quoted + "'";
}

// A UDP port on 127.0.0.1 that nobody uses at this moment.
int FreeUdpPort() {
    // Binding to port 0 makes the kernel choose a port; the socket is closed again, so the port is
    // only free at that moment. The result is 0 when no socket could be had.
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// True when something listens on 127.0.0.1:port (UDP).
bool UdpPortBound(int port) {
    char needle[32];
    // /proc/net/udp writes local addresses as hex address:port, with the port in four uppercase
    // hex digits, so port 5060 is searched as "…:13C4".
    std::snprintf(needle, sizeof(needle), "0100007F:%04X", port);
    std::string table = ReadFile("/proc/net/udp");
    return table.find(needle) != std::string::npos;
}

// The processes of the network end with the test process, even when it crashes.
void EndWithParent(QProcess& process) {
    // The modifier runs in the child before it execs, so the kernel sends SIGTERM to it when the
    // test process dies.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

std::string KamailioModuleDir() {
    QStringList candidates = {"/usr/lib/kamailio/modules", "/usr/local/lib/kamailio/modules",
                              "/usr/local/lib64/kamailio/modules", "/usr/lib64/kamailio/modules"};
    // Multiarch folders under /usr/lib are prepended, so they are tried before the fixed ones; a
    // folder counts only when it holds tm.so. The result ends in "/" and is empty when no folder
    // matches.
    for (const QString& entry : QDir("/usr/lib").entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        candidates.prepend("/usr/lib/" + entry + "/kamailio/modules");
    for (const QString& dir : candidates) {
        if (QFile::exists(dir + "/tm.so")) return dir.toStdString() + "/";
    }
    return {};
}

}  // namespace

std::string SipNetwork::KamailioBinary() {
    // The sbin folders are searched too, since they are often not on PATH.
    QString found = QStandardPaths::findExecutable("kamailio");
    if (found.isEmpty())
        found = QStandardPaths::findExecutable("kamailio", {"/usr/sbin", "/usr/local/sbin", "/sbin"});
    return found.toStdString();
}

SipNetwork::SipNetwork(Options options) : options_(std::move(options)) {
    std::vector<std::string> users = options_.extraGateways;
    // The default gateway always comes first, ahead of the extra ones.
    users.insert(users.begin(), kGatewayUser);
    for (const std::string& user : users) {
        Gateway gateway;
        gateway.user = user;
        // Each gateway gets its own random password from 100000 to 999998, which WriteSubscribers
        // puts in the subscriber table.
        gateway.password = "gw-" + std::to_string(QRandomGenerator::global()->bounded(100000, 999999));
        gateway.process = std::make_unique<QProcess>();
        gateways_.push_back(std::move(gateway));
    }
    // QUELMI_KEEP_SANDBOX=1 keeps the folder (configuration, logs, recordings) for a look afterwards.
    if (qEnvironmentVariableIsSet("QUELMI_KEEP_SANDBOX")) {
        dir_.setAutoRemove(false);
        std::fprintf(stderr, "sandbox SIP network folder: %s\n", Dir().c_str());
    }
}

SipNetwork::~SipNetwork() {
    // Gateways stop before Kamailio.
    for (Gateway& gateway : gateways_) Stop(*gateway.process);
    Stop(kamailio_);
}

SipNetwork::Gateway* SipNetwork::Find(const std::string& user) {
    for (Gateway& gateway : gateways_) {
        if (gateway.user == user) return &gateway;
    }
    return nullptr;
}

void SipNetwork::Stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();  // SIGTERM to the PID this fixture started
    if (!process.waitForFinished(kStopTimeoutMs)) {
        process.kill();
        process.waitForFinished(kStopTimeoutMs);
    }
}

bool SipNetwork::Pump(const std::function<bool()>& done, int timeoutMs) {
    // Yields to Qt events for up to 5 ms, then sleeps 1 ms; once the deadline has passed, `done`
    // is asked one last time so a late success still counts.
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

bool SipNetwork::Start(std::string* error) {
    if (!dir_.isValid()) {
        *error = "no temporary folder";
        return false;
    }
    if (KamailioBinary().empty()) {
        *error = "kamailio is not installed";
        return false;
    }
    // The subscriber rows have to exist before Kamailio reads the database, and Kamailio has to be
    // listening before a gateway can register.
    if (!WriteSubscribers(error) || !StartKamailio(error)) return false;
    for (Gateway& gateway : gateways_) {
        if (!StartGateway(gateway, error)) return false;
    }
    return true;
}

std::string SipNetwork::SubscriberDb() const {
    return options_.subscriberDb.empty() ? Dir() + "/accounts.sqlite" : options_.subscriberDb;
}

bool SipNetwork::WriteSubscribers(std::string* error) {
    const std::string db = SubscriberDb();
    // The service may be writing its state file at the same moment.
    std::string sql = ".timeout 5000\n";
    // The Kamailio schema is created only in the network's own file; a given subscriberDb is
    // expected to have the table already.
    if (options_.subscriberDb.empty()) {
        sql += ReadFile("/usr/share/kamailio/db_sqlite/standard-create.sql") +
               ReadFile("/usr/share/kamailio/db_sqlite/auth_db-create.sql");
        if (sql.find("subscriber") == std::string::npos) {
            *error = "the Kamailio SQLite schema files are missing (kamailio-sqlite-modules)";
            return false;
        }
    }
    std::vector<std::pair<std::string, std::string>> rows = options_.subscribers;
    for (const Gateway& gateway : gateways_) rows.emplace_back(gateway.user, gateway.password);
    // Deleting before inserting leaves one row per user, with the current password, even when the
    // table already had that user.
    for (const auto& [user, password] : rows) {
        sql += "DELETE FROM subscriber WHERE username = " + SqlText(user) + ";\n";
        sql += "INSERT INTO subscriber (username, domain, password) VALUES (" + SqlText(user) +
               ", '127.0.0.1', " + SqlText(password) + ");\n";
    }
    QProcess sqlite;
    sqlite.start("sqlite3", {QString::fromStdString(db)});
    if (!sqlite.waitForStarted(kStopTimeoutMs)) {
        *error = "sqlite3 could not be started";
        return false;
    }
    sqlite.write(QByteArray::fromStdString(sql));
    // Closing stdin gives sqlite3 end of input, so it runs the script and exits.
    sqlite.closeWriteChannel();
    if (!sqlite.waitForFinished(kStopTimeoutMs) || sqlite.exitCode() != 0) {
        *error = "sqlite3 failed: " + sqlite.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

void SipNetwork::StopRegistrar() {
    Stop(kamailio_);
}

bool SipNetwork::RestartRegistrar(std::string* error, bool freshGateways) {
    Stop(kamailio_);
    // Keeps the same port, so clients that were given Server() still point at the right place.
    if (!StartKamailio(error, true)) return false;
    if (!freshGateways) return true;
    for (Gateway& gateway : gateways_) {
        Stop(*gateway.process);
        // The restarted gateway rewrites its events.log from the start, so old line indexes no
        // longer apply.
        gateway.taken.clear();  // its event file starts again
        if (!StartGateway(gateway, error)) return false;
    }
    return true;
}

bool SipNetwork::StartKamailio(std::string* error, bool samePort) {
    const std::string moduleDir = KamailioModuleDir();
    std::string config = ReadFile(options_.kamailioTemplate);
    if (config.empty() || moduleDir.empty()) {
        *error = config.empty() ? "no Kamailio template at " + options_.kamailioTemplate
                                : "no Kamailio module folder";
        return false;
    }
    // Placeholders that are the same on every attempt are filled once; only @SIP_PORT@ changes
    // between attempts.
    ReplaceAll(config, "@DB_PATH@", SubscriberDb());
    ReplaceAll(config, "@GATEWAY_USER@", kGatewayUser);
    ReplaceAll(config, "@MODULE_DIR@", moduleDir);
    const QString runDir = QString::fromStdString(Dir() + "/kamailio");
    QDir().mkpath(runDir);

    // A fresh port on each attempt covers a port taken between FreeUdpPort and Kamailio's bind;
    // with `samePort`, every attempt uses the current port.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (!samePort) port_ = FreeUdpPort();
        std::string text = config;
        ReplaceAll(text, "@SIP_PORT@", std::to_string(port_));
        const std::string cfg = Dir() + "/kamailio.cfg";
        std::ofstream(cfg, std::ios::trunc) << text;
        EndWithParent(kamailio_);
        kamailio_.setStandardOutputFile(runDir + "/kamailio.log", QIODevice::Append);
        kamailio_.setStandardErrorFile(runDir + "/kamailio.log", QIODevice::Append);
        // "-DD" keeps Kamailio in the foreground so QProcess tracks the real process, and "-E"
        // sends its log to stderr, which is appended to kamailio.log.
        kamailio_.start(QString::fromStdString(KamailioBinary()),
                        {"-f", QString::fromStdString(cfg), "-P", runDir + "/kamailio.pid", "-Y", runDir,
                         "-w", runDir, "-DD", "-E", "-m", "32", "-M", "4"});
        if (!kamailio_.waitForStarted(kStopTimeoutMs)) continue;
        // Waits until the port is bound or Kamailio has exited, whichever comes first.
        Pump([&] { return UdpPortBound(port_) || kamailio_.state() == QProcess::NotRunning; },
             options_.startTimeoutMs);
        if (kamailio_.state() == QProcess::Running && UdpPortBound(port_)) return true;
        Stop(kamailio_);
    }
    *error = "Kamailio did not start; see " + runDir.toStdString() + "/kamailio.log";
    return false;
}

bool SipNetwork::StartGateway(Gateway& gateway, std::string* error) {
    const QString work = QString::fromStdString(GatewayDir(gateway.user));
    QDir().mkpath(work);
    QProcess& process = *gateway.process;
    EndWithParent(process);
    // The gateway's stdout, truncated at each start, is the events.log that GatewayLines reads.
    process.setStandardOutputFile(work + "/events.log");
    process.setStandardErrorFile(work + "/stderr.log");
    QStringList arguments = {"--server",
                             QString::fromStdString(Server()),
                             "--user",
                             QString::fromStdString(gateway.user),
                             "--password",
                             QString::fromStdString(gateway.password),
                             "--work-dir",
                             work,
                             "--answer-delay-ms",
                             QString::number(options_.answerDelayMs),
                             "--max-call-seconds",
                             QString::number(options_.maxCallSeconds),
                             "--tone-hz",
                             QString::number(options_.toneHz)};
    if (!options_.reportUrl.empty())
        arguments << "--report-url" << QString::fromStdString(options_.reportUrl);
    process.start(QString::fromStdString(options_.gatewayBinary), arguments);
    if (!process.waitForStarted(kStopTimeoutMs)) {
        *error = "the gateway could not be started: " + options_.gatewayBinary;
        return false;
    }
    // The READY line is marked as taken here, so later waits on this gateway never return it.
    if (WaitForGatewayLine({"READY"}, options_.startTimeoutMs, gateway.user).empty()) {
        *error = "the gateway " + gateway.user + " did not register; see " + work.toStdString();
        return false;
    }
    return true;
}

std::vector<std::string> SipNetwork::ReadLines(const std::string& path, const std::string& marker) {
    std::vector<std::string> lines;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        // Each line is kept from the marker onward; an empty marker matches at offset 0 and keeps
        // every line whole, and a missing file gives no lines.
        size_t at = line.find(marker);
        if (at != std::string::npos) lines.push_back(line.substr(at));
    }
    return lines;
}

std::vector<std::string> SipNetwork::RegistrarLines() const {
    return ReadLines(Dir() + "/kamailio/kamailio.log", "QUELMI ");
}

std::vector<std::string> SipNetwork::GatewayLines(const std::string& user) const {
    // The gateway's events; anything else on its output (the engine writes there
    // while it starts) is left out.
    static const char* const kEvents[] = {"READY ",    "INCOMING ", "ACCEPTED ", "ANSWERED ",
                                          "ENDED ",    "LIMIT ",    "OUTGOING ", "REPORT ",
                                          "COMMAND-",  "FAILED ",   "RELEASED ", "REGISTRATION-FAILED ",
                                          "TRANSFER ", "RINGING "};
    std::vector<std::string> lines;
    // Only lines that begin with an event word are kept, and `taken` indexes refer to positions in
    // this filtered list.
    for (const std::string& line : ReadLines(GatewayDir(user) + "/events.log", "")) {
        for (const char* event : kEvents) {
            if (line.rfind(event, 0) == 0) {
                lines.push_back(line);
                break;
            }
        }
    }
    return lines;
}

namespace {

// Rereads the whole log on each poll and returns the first line not yet taken that contains every
// part; an empty `parts` matches any untaken line. With lines [READY…, INCOMING a, INCOMING b],
// taken {0} and parts {"INCOMING"}, the first call returns index 1 and the next returns index 2.
std::string WaitForLine(const std::function<std::vector<std::string>()>& read, std::set<size_t>* taken,
                        const std::vector<std::string>& parts, int timeoutMs) {
    std::string found;
    SipNetwork::Pump(
        [&] {
            std::vector<std::string> lines = read();
            for (size_t i = 0; i < lines.size(); ++i) {
                if (taken->count(i) != 0) continue;
                bool all = true;
                for (const std::string& part : parts) all = all && lines[i].find(part) != std::string::npos;
                if (all) {
                    taken->insert(i);
                    found = lines[i];
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

}  // namespace

std::string SipNetwork::WaitForRegistrarLine(const std::vector<std::string>& parts, int timeoutMs) {
    return WaitForLine([this] { return RegistrarLines(); }, &registrarTaken_, parts, timeoutMs);
}

std::string SipNetwork::WaitForGatewayLine(const std::vector<std::string>& parts, int timeoutMs,
                                           const std::string& user) {
    Gateway* gateway = Find(user);
    // An unknown user gives an empty result at once, without waiting.
    if (gateway == nullptr) return {};
    return WaitForLine([this, user] { return GatewayLines(user); }, &gateway->taken, parts, timeoutMs);
}

void SipNetwork::GatewayCommand(const std::string& line, const std::string& user) {
    Gateway* gateway = Find(user);
    if (gateway == nullptr) return;
    // The newline ends the command for the gateway; an unknown user is ignored.
    gateway->process->write(QByteArray::fromStdString(line + "\n"));
    gateway->process->waitForBytesWritten(kStopTimeoutMs);
}
