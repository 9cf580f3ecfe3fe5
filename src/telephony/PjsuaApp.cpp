#include "telephony/PjsuaApp.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <utility>

#include "app/AppConfig.h"
#include "app/DataPaths.h"
#include "app/ErrorLog.h"
#include "telephony/EngineLog.h"
#include "telephony/G729Encoder.h"
#include "telephony/LinphoneApi.h"
#include "telephony/SipFilter.h"
#include "telephony/SipSocketWatch.h"
#include "telephony/SipText.h"
#include "telephony/SoundClientConfig.h"
#include "telephony/ToneGenerator.h"

namespace {

constexpr char kModule[] = "PjsuaApp";
constexpr int kRegistrationExpires = 300;  // seconds between registration refreshes
constexpr int kMaxCalls = 4;               // the engine's limit of simultaneous calls
constexpr int kUnregisterWaitMs = 1000;    // the longest wait for an un-REGISTER to be answered
constexpr int kHangupWaitMs = 1000;        // the longest wait for the calls to end at shutdown

// The reason phrase of a status the engine gives without one.
const char* StandardPhrase(int status) {
    switch (status) {
        case 180:
            return "Ringing";
        case 183:
            return "Session Progress";
        case 200:
            return "OK";
        case 408:
            return "Request Timeout";
        case 487:
            return "Request Terminated";
        case 500:
            return "Server Internal Error";
        case 503:
            return "Service Unavailable";
        default:
            return "";
    }
}

std::string Text(const char* s) {
    return s ? std::string(s) : std::string();
}

// A level (1.0 unchanged, 0 silent) as the engine's software gain in decibels.
// The engine turns a gain of g dB into the amplitude factor 10^(g/10); -120 dB
// (a factor of 10^-12) leaves every 16-bit sample at 0.
constexpr float kSilentGainDb = -120.0f;
float LevelToGainDb(float level) {
    if (!(level > 0.0f)) return kSilentGainDb;
    return std::max(kSilentGainDb, 10.0f * std::log10(level));
}

bool HostPortEquals(const LinphoneAddress* address, const std::string& server) {
    std::string host = server;
    int port = 0;
    size_t colon = server.rfind(':');
    if (colon != std::string::npos && server.find(']') == std::string::npos) {
        host = server.substr(0, colon);
        port = std::atoi(server.c_str() + colon + 1);
    }
    if (Text(linphone_address_get_domain(address)) != host) return false;
    int addressPort = linphone_address_get_port(address);
    return addressPort == port || (addressPort <= 0 && port <= 0);
}

// The server's IPv4 address and port, as the datagram filter compares them; port 0
// when the text names none that resolves (nothing then reaches the engine).
SipFilter::Peer ResolveServer(const std::string& server) {
    SipFilter::Peer peer;
    const size_t colon = server.rfind(':');
    const std::string host = colon == std::string::npos ? server : server.substr(0, colon);
    const int port = colon == std::string::npos ? 5060 : std::atoi(server.c_str() + colon + 1);
    if (host.empty() || port <= 0 || port > 65535) return peer;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return peer;
    peer.address = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    peer.port = static_cast<std::uint16_t>(port);
    ::freeaddrinfo(found);
    return peer;
}

// The address of this machine's interface that reaches `server` (host:port): a
// connected UDP socket tells it without sending anything. Empty when unknown.
std::string LocalAddressTowards(const std::string& server) {
    const SipFilter::Peer peer = ResolveServer(server);
    if (peer.port == 0) return {};
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return {};
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(peer.address);
    to.sin_port = htons(peer.port);
    sockaddr_in local{};
    socklen_t length = sizeof(local);
    char text[INET_ADDRSTRLEN] = {};
    const bool found = ::connect(probe, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == 0 &&
                       ::getsockname(probe, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
                       local.sin_addr.s_addr != htonl(INADDR_ANY) &&
                       ::inet_ntop(AF_INET, &local.sin_addr, text, sizeof(text)) != nullptr;
    ::close(probe);
    return found ? std::string(text) : std::string();
}

}  // namespace

struct PjsuaApp::CallEntry {
    LinphoneCall* call = nullptr;  // one reference held until the engine releases the call
    int lastState = CallStateCode::kNull;
    bool answered = false;
    bool localHangup = false;
    bool mediaActive = false;
};

struct PjsuaApp::Engine {
    LinphoneCore* core = nullptr;
    LinphoneCoreCbs* cbs = nullptr;
    QTimer iterateTimer;
    std::unique_ptr<SipSocketWatch> sipSocket;  // ticks at once when a SIP message waits
    int sipPort = 0;                            // the engine's UDP port, 0 when it has none
    std::map<int, LinphoneAccount*> accounts;   // one reference each
    std::map<int, CallEntry> calls;
    int nextAccountId = 0;
    int nextCallId = 0;
    int registrationStatus = 0;
    int registrationFailures = 0;  // in a row
    QTimer retryTimer;             // the next attempt after a failed registration
    double longestTickMs = 0;
    QDeadlineTimer tonesUntil;   // key tones sound until then (the engine ends each one)
    std::function<void()> tick;  // one engine tick

    int FindCall(const LinphoneCall* call) const {
        for (const auto& [id, entry] : calls) {
            if (entry.call == call) return id;
        }
        return -1;
    }
    int AddCall(LinphoneCall* call) {
        int id = nextCallId++;
        CallEntry entry;
        entry.call = linphone_call_ref(call);
        calls[id] = entry;
        return id;
    }
    LinphoneCall* Call(int id) const {
        auto it = calls.find(id);
        return it == calls.end() ? nullptr : it->second.call;
    }
    LinphoneAccount* Account(int id) const {
        auto it = accounts.find(id);
        return it == accounts.end() ? nullptr : it->second;
    }
};

// Trampolines from the engine's C callbacks to the wrapper.
struct EngineCallbacks {
    static PjsuaApp* Owner(LinphoneCore* core) {
        LinphoneCoreCbs* cbs = linphone_core_get_current_callbacks(core);
        return cbs ? static_cast<PjsuaApp*>(linphone_core_cbs_get_user_data(cbs)) : nullptr;
    }
    static void CallState(LinphoneCore* core, LinphoneCall* call, LinphoneCallState state, const char*) {
        if (PjsuaApp* app = Owner(core)) app->OnCallState(call, state);
    }
    static void RegistrationState(LinphoneCore* core, LinphoneAccount* account,
                                  LinphoneRegistrationState state, const char*) {
        if (PjsuaApp* app = Owner(core)) app->OnRegistrationState(account, state);
    }
};

PjsuaApp::PjsuaApp(MainWindowProbe hasMainWindow, Environment environment, QObject* parent)
    : QObject(parent), hasMainWindow_(std::move(hasMainWindow)), environment_(std::move(environment)) {
    if (environment_.dataDir.empty()) environment_.dataDir = DataPaths::DataDir();
    if (environment_.iterateIntervalMs < 1) environment_.iterateIntervalMs = 1;
    environment_.callIterateIntervalMs =
        std::max(environment_.callIterateIntervalMs, environment_.iterateIntervalMs);
    environment_.idleIterateIntervalMs =
        std::max(environment_.idleIterateIntervalMs, environment_.callIterateIntervalMs);
    qRegisterMetaType<CallInfo>("CallInfo");
}

PjsuaApp::~PjsuaApp() {
    // The process may end without the shutdown sequence (no main window at the
    // end): nothing is delivered any more, and the engine's resources are freed.
    shuttingDown_ = true;
    try {
        DestroyEngine();
    } catch (...) {
        QUELMI_LOG(kModule, "~PjsuaApp exceptional");
    }
}

bool PjsuaApp::IsRunning() const {
    return engine_ != nullptr && engine_->core != nullptr;
}

int PjsuaApp::RegistrationStatus() const {
    return IsRunning() ? engine_->registrationStatus : 0;
}

int PjsuaApp::SipPort() const {
    if (!IsRunning()) return 0;
    LinphoneTransports* used = linphone_core_get_transports_used(engine_->core);
    if (used == nullptr) return 0;
    const int port = linphone_transports_get_udp_port(used);
    linphone_transports_unref(used);
    return port;
}

std::string PjsuaApp::LogPath() const {
    return environment_.dataDir + "/" + EngineLog::kFileName;
}

void PjsuaApp::Report(const char* title, const char* text, int status) const {
    if (!LinphoneApi::Loaded()) return;  // no engine, so no engine log to write to
    bctbx_log(kModule, BCTBX_LOG_ERROR, "%s: %s [status=%d]", title, text, status);
}

// ---------------------------------------------------------------------------
// Start-up

bool PjsuaApp::PjsuaAppInit() {
    try {
        return DoInit();
    } catch (...) {
        QUELMI_LOG(kModule, "PjsuaAppInit exceptional");
        return false;
    }
}

bool PjsuaApp::DoInit() {
    if (IsRunning()) return true;
    std::string loadError;
    if (!LinphoneApi::Load(&loadError)) {
        QUELMI_LOG(kModule, ("the engine library could not be loaded: " + loadError).c_str());
        return false;
    }
    DataPaths::CreateFolder(environment_.dataDir);
    // The engine joins its folder and file names without a separator.
    const std::string engineDir = environment_.dataDir + "/engine/";
    DataPaths::CreateFolder(engineDir);

    // 1. Create the engine. Its configuration lives in memory only: nothing of the
    // account (the password least of all) is written to disk by the engine.
    std::string soundProblem;  // before the engine meets the sound server
    if (SoundClientConfig::Use(&soundProblem).empty()) QUELMI_LOG(kModule, soundProblem);
    LinphoneFactory* factory = linphone_factory_get();
    EngineLog::Configure(environment_.dataDir, environment_.logRotateBytes);
    linphone_factory_set_data_dir(factory, engineDir.c_str());
    linphone_factory_set_config_dir(factory, engineDir.c_str());
    // No optional media plugins: the one this platform ships is a video display that
    // brings a second GUI toolkit and OpenGL into the process, and calls carry no
    // video. G.729 and PCMU are part of the media library itself.
    const std::string pluginDir = engineDir + "plugins";
    DataPaths::CreateFolder(pluginDir);
    linphone_factory_set_msplugins_dir(factory, pluginDir.c_str());
    LinphoneConfig* config = linphone_factory_create_config(factory, nullptr);
    if (config == nullptr) {
        Report("create pjsua failed", "no configuration", kStatusNotRunning);
        return false;
    }
    // The engine's sockets listen on the interface that reaches the SIP server,
    // not on every interface. The engine reads this when it is created only.
    const std::string bindAddress =
        !environment_.bindAddress.empty()
            ? environment_.bindAddress
            : LocalAddressTowards(environment_.sipServer.empty() ? AppConfig::Get().sipServer
                                                                 : environment_.sipServer);
    if (!bindAddress.empty()) {
        linphone_config_set_string(config, "sip", "bind_address", bindAddress.c_str());
        linphone_config_set_string(config, "rtp", "bind_address", bindAddress.c_str());
    }
    // Not even for a moment on the engine's default port or on TCP and TLS: the
    // transports below are the only ones.
    linphone_config_set_int(config, "sip", "sip_port", environment_.sipPort > 0 ? environment_.sipPort : -1);
    linphone_config_set_int(config, "sip", "sip_tcp_port", 0);
    linphone_config_set_int(config, "sip", "sip_tls_port", 0);
    linphone_config_set_int(config, "sip", "store_auth_info", 0);
    linphone_config_set_int(config, "misc", "tone_indications", 0);
    linphone_config_set_int(config, "sound", "playback_gain_db", 0);
    linphone_config_set_int(config, "sound", "mic_gain_db", 0);
    // The engine keeps nothing of its own on disk: no message database, no call
    // history (the program keeps its own, per account), no ZRTP secrets (no ZRTP).
    linphone_config_set_string(config, "storage", "uri", "null");
    linphone_config_set_string(config, "storage", "call_logs_db_uri", "null");
    linphone_config_set_string(config, "storage", "zrtp_secrets_db_uri", "null");
    engine_ = std::make_unique<Engine>();
    engine_->core = linphone_factory_create_core_with_config_3(factory, config, nullptr);
    linphone_config_unref(config);
    EngineLog::SilenceConsole();  // creating the engine put the console back
    if (engine_->core == nullptr) {
        engine_.reset();
        Report("create pjsua failed", "the engine could not be created", kStatusNotRunning);
        return false;
    }
    LinphoneCore* core = engine_->core;

    // 2./3. Callbacks and settings.
    engine_->cbs = linphone_factory_create_core_cbs(factory);
    if (engine_->cbs == nullptr) {
        Report("init pjsua failed", "no callbacks", kStatusNotRunning);
        DestroyEngine();
        return false;
    }
    linphone_core_cbs_set_user_data(engine_->cbs, this);
    linphone_core_cbs_set_call_state_changed(engine_->cbs, EngineCallbacks::CallState);
    linphone_core_cbs_set_account_registration_state_changed(engine_->cbs,
                                                             EngineCallbacks::RegistrationState);
    linphone_core_add_callbacks(core, engine_->cbs);
    // No handler of our own is needed for the rest: the engine follows a transfer
    // by itself and hangs the transferred call up once the new call is answered
    // (2xx); the media of a call is connected to the sound device by the engine;
    // and with no STUN server there is no NAT detection to report on.

    linphone_core_set_auto_iterate_enabled(core, FALSE);
    linphone_core_enable_ipv6(core, FALSE);
    linphone_core_set_max_calls(core, kMaxCalls);
    linphone_core_set_audio_port(core, -1);  // a free RTP port chosen by the system
    // The program places outgoing calls only: an incoming call is declined at once
    // (486 Busy Here) instead of ringing, so it never holds the sound device.
    linphone_core_enable_auto_send_ringing(core, FALSE);
    linphone_core_set_media_encryption(core, LinphoneMediaEncryptionNone);
    linphone_core_set_media_encryption_mandatory(core, FALSE);
    linphone_core_enable_video_capture(core, FALSE);
    linphone_core_enable_video_display(core, FALSE);
    LinphoneVideoActivationPolicy* video = linphone_factory_create_video_activation_policy(factory);
    linphone_video_activation_policy_set_automatically_accept(video, FALSE);
    linphone_video_activation_policy_set_automatically_initiate(video, FALSE);
    linphone_core_set_video_activation_policy(core, video);
    linphone_video_activation_policy_unref(video);
    LinphoneNatPolicy* nat = linphone_core_create_nat_policy(core);
    linphone_nat_policy_enable_stun(nat, FALSE);
    linphone_nat_policy_enable_turn(nat, FALSE);
    linphone_nat_policy_enable_ice(nat, FALSE);
    linphone_nat_policy_enable_upnp(nat, FALSE);
    linphone_core_set_nat_policy(core, nat);
    linphone_nat_policy_unref(nat);
    linphone_core_enable_friend_list_subscription(core, FALSE);
    // No chat: the program sends and shows no messages, and the engine's message
    // store is off, so nothing may reach it (the datagram filter refuses MESSAGE
    // before the engine sees one; this refuses whatever would still arrive).
    linphone_core_disable_chat(core, LinphoneReasonNotAcceptable);
    // No local ring for an incoming call (it is declined); no ringback of our own
    // either, the network sends it.
    linphone_core_set_ring(core, nullptr);
    linphone_core_set_ringback(core, nullptr);
    if (environment_.useFiles) {
        linphone_core_set_use_files(core, TRUE);
        linphone_core_set_play_file(core,
                                    environment_.playFile.empty() ? nullptr : environment_.playFile.c_str());
        linphone_core_set_record_file(
            core, environment_.recordFile.empty() ? nullptr : environment_.recordFile.c_str());
    }

    // 4. One UDP transport on a port the system chooses; no TCP, no TLS.
    transportId_ = -1;
    LinphoneTransports* transports = linphone_factory_create_transports(factory);
    linphone_transports_set_udp_port(
        transports, environment_.sipPort > 0 ? environment_.sipPort : LC_SIP_TRANSPORT_RANDOM);
    linphone_transports_set_tcp_port(transports, LC_SIP_TRANSPORT_DISABLED);
    linphone_transports_set_tls_port(transports, LC_SIP_TRANSPORT_DISABLED);
    linphone_transports_set_dtls_port(transports, LC_SIP_TRANSPORT_DISABLED);
    LinphoneStatus status = linphone_core_set_transports(core, transports);
    linphone_transports_unref(transports);
    if (status != 0) {
        Report("create transport failed", "the UDP transport could not be set up", status);
        DestroyEngine();
        return false;
    }

    // 5. Codecs: G729 without annex B first, then PCMU; everything else off. The
    // encoder keeps annex B off whatever the far end answers (G729Encoder.h).
    if (!G729Encoder::Install(linphone_core_get_ms_factory(core),
                              {ms_factory_lookup_filter_by_name, ms_factory_register_filter}))
        QUELMI_LOG(kModule, "the engine's G.729 encoder was not replaced: none found");
    LinphonePayloadType* g729 = nullptr;
    LinphonePayloadType* pcmu = nullptr;
    bctbx_list_t* all = linphone_core_get_audio_payload_types(core);
    for (bctbx_list_t* it = all; it != nullptr; it = bctbx_list_next(it)) {
        auto* pt = static_cast<LinphonePayloadType*>(bctbx_list_get_data(it));
        const std::string mime = Text(linphone_payload_type_get_mime_type(pt));
        const int rate = linphone_payload_type_get_clock_rate(pt);
        if (mime == "G729" && rate == 8000 && g729 == nullptr) {
            g729 = pt;
        } else if (mime == "PCMU" && rate == 8000 && pcmu == nullptr) {
            pcmu = pt;
        } else {
            linphone_payload_type_enable(pt, FALSE);
        }
    }
    bctbx_list_t* order = nullptr;
    if (g729 != nullptr) {
        linphone_payload_type_enable(g729, TRUE);
        linphone_payload_type_set_recv_fmtp(g729, "annexb=no");
        linphone_payload_type_set_send_fmtp(g729, "annexb=no");
        order = bctbx_list_append(order, g729);
    } else {
        Report("init pjsua failed", "the engine has no G729 codec", kStatusNotRunning);
    }
    if (pcmu != nullptr) {
        linphone_payload_type_enable(pcmu, TRUE);
        order = bctbx_list_append(order, pcmu);
    }
    for (bctbx_list_t* it = all; it != nullptr; it = bctbx_list_next(it)) {
        void* pt = bctbx_list_get_data(it);
        if (pt != g729 && pt != pcmu) order = bctbx_list_append(order, pt);
    }
    linphone_core_set_audio_payload_types(core, order);
    bctbx_list_free(order);
    bctbx_list_free_with_data(all, reinterpret_cast<bctbx_list_free_func>(linphone_payload_type_unref));

    // 6. Start.
    status = linphone_core_start(core);
    if (status != 0 || linphone_core_get_global_state(core) != LinphoneGlobalOn) {
        Report("start pjsua failed", "the engine did not start", status != 0 ? status : kStatusNotRunning);
        DestroyEngine();
        return false;
    }
    transportId_ = 0;
    EngineLog::SilenceConsole();  // and so did starting it
    ApplyLevels();
    // Started while the machine is off the network: the engine waits for it.
    if (!networkReachable_) linphone_core_set_network_reachable(core, FALSE);
    engine_->tick = [this] { Tick(); };
    engine_->sipSocket = std::make_unique<SipSocketWatch>([this] {
        if (IsRunning()) engine_->tick();
    });
    // Until an account names the server, nothing reaches the engine's SIP socket.
    engine_->sipSocket->Filter(SipFilter::Peer{}, [this](const SipFilter::Verdict& verdict) {
        OnFiltered(static_cast<int>(verdict.reason), verdict.status, verdict.method);
    });
    engine_->retryTimer.setSingleShot(true);
    QObject::connect(&engine_->retryTimer, &QTimer::timeout, this, [this] { SetRegisterEnabled(true); });
    QObject::connect(&engine_->iterateTimer, &QTimer::timeout, this, [this] {
        if (!IsRunning()) return;
        engine_->sipSocket->Resume();
        engine_->tick();
    });
    WatchSipSocket();
    UpdateTick();
    EngineLog::Flush();
    return true;
}

// ---------------------------------------------------------------------------
// The engine timer

void PjsuaApp::Tick() {
    if (!IsRunning()) return;
    // What waits on the SIP socket is screened before the engine reads it.
    engine_->sipSocket->Screen();
    QElapsedTimer elapsed;
    elapsed.start();
    linphone_core_iterate(engine_->core);
    const double ms = elapsed.nsecsElapsed() / 1e6;
    if (!IsRunning()) return;
    const std::string handled = engine_->sipSocket->TakeLastPassed();
    engine_->longestTickMs = std::max(engine_->longestTickMs, ms);
    if (ms > environment_.slowTickMs) {
        bctbx_log(kModule, BCTBX_LOG_WARNING, "slow engine tick: %.0f ms, handling %s", ms,
                  handled.empty() ? "no SIP message" : handled.c_str());
    }
    EngineLog::Flush();
    // The engine may have replaced its socket.
    engine_->sipSocket->Watch(engine_->sipPort);
    // The callbacks inside the tick may have started or ended what needs it fast.
    UpdateTick();
}

double PjsuaApp::LongestTickMs() const {
    return IsRunning() ? engine_->longestTickMs : 0.0;
}

void PjsuaApp::ResetLongestTick() {
    if (IsRunning()) engine_->longestTickMs = 0;
}

int PjsuaApp::WantedIntervalMs() const {
    if (!engine_->tonesUntil.hasExpired()) return environment_.iterateIntervalMs;
    // A registration under way (its answers, the digest challenge).
    if (!engine_->accounts.empty() && engine_->registrationStatus == 0) return environment_.iterateIntervalMs;
    bool answered = false;
    for (const auto& [id, entry] : engine_->calls) {
        // Dialled and not yet answered, being hung up, or ended and not yet released.
        if (entry.lastState != CallStateCode::kConfirmed || entry.localHangup)
            return environment_.iterateIntervalMs;
        answered = true;
    }
    return answered ? environment_.callIterateIntervalMs : environment_.idleIterateIntervalMs;
}

void PjsuaApp::UpdateTick() {
    const int wanted = WantedIntervalMs();
    QTimer& timer = engine_->iterateTimer;
    if (timer.isActive() && timer.interval() == wanted) return;
    const bool faster = timer.isActive() && wanted < timer.interval();
    // Fast ticks keep to their time; the slow one may be merged with other wake-ups.
    timer.setTimerType(wanted == environment_.idleIterateIntervalMs && wanted > environment_.iterateIntervalMs
                           ? Qt::CoarseTimer
                           : Qt::PreciseTimer);
    timer.start(wanted);
    // What needs the fast tick (a call just placed, say) gets its first one as soon
    // as the caller is done, not one interval later.
    if (faster) QTimer::singleShot(0, this, engine_->tick);
}

void PjsuaApp::WatchSipSocket() {
    if (!IsRunning()) return;
    // The engine binds its socket for address reuse; a port another program
    // already holds that way would be shared with it. Such a port is left for
    // another (a few tries), and the watch makes the socket exclusive.
    constexpr int kPortTries = 5;
    for (int attempt = 0;; ++attempt) {
        engine_->sipPort = networkReachable_ ? SipPort() : 0;
        engine_->sipSocket->Watch(engine_->sipPort);
        if (!SipSocketWatch::HeldByOthers(engine_->sipPort, engine_->sipSocket->Descriptors())) return;
        if (attempt + 1 >= kPortTries) {
            Report("create transport failed", "every SIP port tried is held by another program",
                   engine_->sipPort);
            return;
        }
        bctbx_log(kModule, BCTBX_LOG_WARNING, "SIP port %d is held by another program: moving",
                  engine_->sipPort);
        MoveSipPort();
    }
}

void PjsuaApp::MoveSipPort() {
    engine_->sipSocket->Stop();
    LinphoneTransports* transports = linphone_factory_create_transports(linphone_factory_get());
    linphone_transports_set_udp_port(transports, LC_SIP_TRANSPORT_RANDOM);
    linphone_transports_set_tcp_port(transports, LC_SIP_TRANSPORT_DISABLED);
    linphone_transports_set_tls_port(transports, LC_SIP_TRANSPORT_DISABLED);
    linphone_transports_set_dtls_port(transports, LC_SIP_TRANSPORT_DISABLED);
    linphone_core_set_transports(engine_->core, transports);
    linphone_transports_unref(transports);
}

int PjsuaApp::IterateIntervalMs() const {
    return IsRunning() && engine_->iterateTimer.isActive() ? engine_->iterateTimer.interval() : 0;
}

// ---------------------------------------------------------------------------
// Account

bool PjsuaApp::PjCreateAccount(const std::string& user, const std::string& password,
                               const std::string& server, const std::string& display) {
    try {
        return DoCreateAccount(user, password, server, display);
    } catch (...) {
        QUELMI_LOG(kModule, "PjCreateAccount exceptional");
        return false;
    }
}

bool PjsuaApp::DoCreateAccount(const std::string& user, const std::string& password,
                               const std::string& server, const std::string& display) {
    sipUser_ = user;
    sipServer_ = server;
    sipDisplay_ = display;
    accId_ = -1;
    if (!IsRunning()) {
        Report("add account failed", "the engine is not running", kStatusNotRunning);
        return false;
    }
    LinphoneCore* core = engine_->core;
    LinphoneFactory* factory = linphone_factory_get();

    // The identity must say exactly what the caller gave: a user, server or display
    // name that would change it (an "@", ">" or line break inside, say) is refused.
    const std::string identityText = MakeIdentity(user, server, display);
    LinphoneAddress* identity = linphone_factory_create_address(factory, identityText.c_str());
    const bool identityExact = identity != nullptr && Text(linphone_address_get_username(identity)) == user &&
                               HostPortEquals(identity, server) &&
                               Text(linphone_address_get_display_name(identity)) == display && !user.empty();
    const std::string serverText = "sip:" + server;
    LinphoneAddress* registrar = linphone_factory_create_address(factory, serverText.c_str());
    const bool registrarExact = registrar != nullptr && HostPortEquals(registrar, server) &&
                                Text(linphone_address_get_username(registrar)).empty();
    bool added = false;
    // Only this server reaches the engine from now on.
    engine_->sipSocket->Filter(ResolveServer(server), [this](const SipFilter::Verdict& verdict) {
        OnFiltered(static_cast<int>(verdict.reason), verdict.status, verdict.method);
    });
    engine_->retryTimer.stop();
    engine_->registrationFailures = 0;
    if (identityExact && registrarExact) {
        linphone_address_set_transport(registrar, LinphoneTransportUdp);
        LinphoneAccountParams* params = linphone_core_create_account_params(core);
        linphone_account_params_set_identity_address(params, identity);
        linphone_account_params_set_server_address(params, registrar);
        linphone_account_params_set_register_enabled(params, TRUE);
        linphone_account_params_set_expires(params, kRegistrationExpires);
        linphone_account_params_set_publish_enabled(params, FALSE);
        LinphoneAccount* account = linphone_core_create_account(core, params);
        linphone_account_params_unref(params);
        if (account != nullptr) {
            // One credential for any realm, digest, plain password.
            LinphoneAuthInfo* auth = linphone_factory_create_auth_info_2(
                factory, user.c_str(), nullptr, password.c_str(), nullptr, nullptr, nullptr, nullptr);
            linphone_core_add_auth_info(core, auth);
            linphone_auth_info_unref(auth);
            if (linphone_core_add_account(core, account) == 0) {
                linphone_core_set_default_account(core, account);
                accId_ = engine_->nextAccountId++;
                engine_->accounts[accId_] = account;  // keeps the reference from create
                engine_->registrationStatus = 0;
                added = true;
                UpdateTick();
            } else {
                linphone_account_unref(account);
            }
        }
    }
    if (identity) linphone_address_unref(identity);
    if (registrar) linphone_address_unref(registrar);
    if (!added) {
        // The engine stays up without an account: a later account can still be added.
        Report("add account failed", "the account was refused", kStatusNoAccount);
        return false;
    }
    return true;
}

void PjsuaApp::RemoveEngineAccount(void* accountPtr) {
    auto* account = static_cast<LinphoneAccount*>(accountPtr);
    LinphoneCore* core = engine_->core;
    const bool wasRegistered = linphone_account_get_state(account) == LinphoneRegistrationOk ||
                               linphone_account_get_state(account) == LinphoneRegistrationProgress;
    // Removing the account sends the un-REGISTER; wait for its answer, bounded.
    linphone_core_remove_account(core, account);
    if (wasRegistered) {
        QDeadlineTimer deadline(kUnregisterWaitMs);
        while (!deadline.hasExpired()) {
            LinphoneRegistrationState state = linphone_account_get_state(account);
            if (state == LinphoneRegistrationCleared || state == LinphoneRegistrationFailed ||
                state == LinphoneRegistrationNone)
                break;
            engine_->sipSocket->Screen();
            linphone_core_iterate(core);
            EngineLog::Flush();
            QThread::msleep(2);
        }
    }
}

void PjsuaApp::PjRemoveAccount() {
    try {
        if (!IsRunning()) return;
        // 1. The account of accId.
        if (LinphoneAccount* account = engine_->Account(accId_)) {
            RemoveEngineAccount(account);
            linphone_account_unref(account);
            engine_->accounts.erase(accId_);
        }
        // 2. The engine's default account, if any is left.
        if (LinphoneAccount* fallback = linphone_core_get_default_account(engine_->core)) {
            linphone_account_ref(fallback);
            RemoveEngineAccount(fallback);
            for (auto it = engine_->accounts.begin(); it != engine_->accounts.end(); ++it) {
                if (it->second == fallback) {
                    linphone_account_unref(it->second);
                    engine_->accounts.erase(it);
                    break;
                }
            }
            linphone_account_unref(fallback);
        }
        // The credentials belonged to the account.
        linphone_core_clear_all_auth_info(engine_->core);
        engine_->registrationStatus = 0;
        engine_->retryTimer.stop();
        engine_->registrationFailures = 0;
    } catch (...) {
        QUELMI_LOG(kModule, "PjRemoveAccount exceptional");
    }
}

void PjsuaApp::OnRegistrationState(void* accountPtr, int engineState) {
    try {
        if (!IsRunning()) return;
        auto* account = static_cast<LinphoneAccount*>(accountPtr);
        if (account != linphone_core_get_default_account(engine_->core)) return;
        switch (engineState) {
            case LinphoneRegistrationOk:
                engine_->registrationStatus = 200;
                engine_->registrationFailures = 0;
                engine_->retryTimer.stop();
                break;
            case LinphoneRegistrationFailed: {
                const LinphoneErrorInfo* info = linphone_account_get_error_info(account);
                int code = info ? linphone_error_info_get_protocol_code(info) : 0;
                OnRegistrationFailed(code > 0 ? code : kStatusNoAccount);
                return;
            }
            default:
                // Switching registration off while waiting to retry is no attempt.
                if (engine_->retryTimer.isActive()) return;
                engine_->registrationStatus = 0;
                return;
        }
        if (!shuttingDown_) emit registrationState(engine_->registrationStatus);
    } catch (...) {
        QUELMI_LOG(kModule, "on_reg_state exceptional");
    }
}

int PjsuaApp::RetryDelayMs(const Environment& environment, int failures) {
    long long delay = environment.registerRetryMs;
    for (int i = 1; i < failures && delay < environment.registerRetryMaxMs; ++i) delay *= 2;
    return static_cast<int>(std::min<long long>(delay, environment.registerRetryMaxMs));
}

bool PjsuaApp::RegistrationRetryPending() const {
    return IsRunning() && engine_->retryTimer.isActive();
}

// A registration attempt failed (the server's answer, no answer, or an answer
// the engine must not act on): told once per attempt, and the engine stops
// registering until the next attempt, which comes later after every failure in
// a row, never in a loop.
void PjsuaApp::OnRegistrationFailed(int status) {
    if (!IsRunning() || engine_->retryTimer.isActive()) return;  // this attempt was already told
    if (engine_->Account(accId_) == nullptr) return;
    engine_->registrationStatus = status;
    Report("registration failed", "the SIP server did not register the account", status);
    ++engine_->registrationFailures;
    const int delay = RetryDelayMs(environment_, engine_->registrationFailures);
    bctbx_log(kModule, BCTBX_LOG_MESSAGE, "next registration attempt in %d s", delay / 1000);
    engine_->retryTimer.start(delay);
    // Not from inside the engine's own callback.
    QTimer::singleShot(0, this, [this] {
        if (IsRunning() && engine_->retryTimer.isActive()) SetRegisterEnabled(false);
    });
    UpdateTick();
    if (!shuttingDown_) emit registrationState(status);
}

void PjsuaApp::SetRegisterEnabled(bool enabled) {
    if (!IsRunning()) return;
    LinphoneAccount* account = engine_->Account(accId_);
    if (account == nullptr) return;
    LinphoneAccountParams* params = linphone_account_params_clone(linphone_account_get_params(account));
    linphone_account_params_set_register_enabled(params, enabled ? TRUE : FALSE);
    linphone_account_set_params(account, params);
    linphone_account_params_unref(params);
    if (enabled) {
        engine_->registrationStatus = 0;
        UpdateTick();
    }
}

void PjsuaApp::OnFiltered(int reason, int status, const std::string& method) {
    const auto why = static_cast<SipFilter::Reason>(reason);
    bctbx_log(kModule, BCTBX_LOG_MESSAGE, "SIP datagram kept from the engine: %s%s%s",
              SipFilter::ReasonText(why), method.empty() ? "" : ", ", method.c_str());
    // An answer to the registration the engine must not act on ends the attempt.
    if (method == "REGISTER" &&
        (why == SipFilter::Reason::UnusableChallenge || why == SipFilter::Reason::Redirect))
        OnRegistrationFailed(status);
}

// ---------------------------------------------------------------------------
// Calls

bool PjsuaApp::HasDefaultAudioDevices() const {
    if (!IsRunning()) return false;
    if (environment_.useFiles) return true;
    return linphone_core_get_default_input_audio_device(engine_->core) != nullptr &&
           linphone_core_get_default_output_audio_device(engine_->core) != nullptr;
}

int PjsuaApp::PjsuaStartCall(const std::string& number) {
    try {
        return DoStartCall(number);
    } catch (...) {
        QUELMI_LOG(kModule, "PjsuaStartCall exceptional");
        return kStatusException;
    }
}

int PjsuaApp::DoStartCall(const std::string& number) {
    if (!IsRunning()) return kStatusNotRunning;
    LinphoneCore* core = engine_->core;

    // 1./2. The destination, which must be a valid URI at the service's SIP server:
    // the credentials are answered for any realm, so they must meet no other host.
    const std::string uri = MakeCallUri(number, sipServer_);
    LinphoneAddress* destination = linphone_factory_create_address(linphone_factory_get(), uri.c_str());
    if (destination == nullptr) return kStatusInvalidUri;
    if (!HostPortEquals(destination, sipServer_)) {
        linphone_address_unref(destination);
        return kStatusInvalidUri;
    }

    // 3. A call needs a sound card to speak and listen with; the engine would
    // otherwise place a silent call.
    callId_ = -1;
    if (!HasDefaultAudioDevices()) {
        linphone_address_unref(destination);
        return kStatusNoDefaultAudioDevice;
    }
    if (engine_->Account(accId_) == nullptr) {
        linphone_address_unref(destination);
        return kStatusNoAccount;
    }

    // Every call starts with the speaker on, at the kept level.
    if (speakerMuted_) {
        speakerMuted_ = false;
        ApplyLevels();
    }

    // 4. One audio stream, no video.
    LinphoneCallParams* params = linphone_core_create_call_params(core, nullptr);
    linphone_call_params_enable_video(params, FALSE);
    LinphoneCall* call = linphone_core_invite_address_with_params(core, destination, params);
    linphone_call_params_unref(params);
    linphone_address_unref(destination);
    if (call == nullptr) {
        Report("make call failed", "the engine did not place the call", kStatusCallFailed);
        return kStatusCallFailed;
    }
    int id = engine_->FindCall(call);
    if (id < 0) id = engine_->AddCall(call);
    callId_ = id;
    UpdateTick();
    return 0;
}

void PjsuaApp::PjsuaHangup() {
    try {
        if (callId_ == -1) return;
        if (IsRunning()) {
            auto it = engine_->calls.find(callId_);
            if (it != engine_->calls.end()) {
                LinphoneCallState state = linphone_call_get_state(it->second.call);
                if (state != LinphoneCallStateEnd && state != LinphoneCallStateError &&
                    state != LinphoneCallStateReleased) {
                    it->second.localHangup = true;
                    linphone_call_terminate(it->second.call);
                }
            }
            UpdateTick();
        }
        callId_ = -1;
    } catch (...) {
        QUELMI_LOG(kModule, "PjsuaHangup exceptional");
    }
}

void PjsuaApp::Deliver(const CallInfo& info) {
    if (shuttingDown_) return;
    emit callState(info);
}

void PjsuaApp::OnCallState(void* callPtr, int engineState) {
    try {
        if (!IsRunning()) return;
        auto* call = static_cast<LinphoneCall*>(callPtr);
        if (linphone_call_get_dir(call) == LinphoneCallIncoming) {
            // Declined before it rings; none of its states concerns the program.
            if (engineState == LinphoneCallStateIncomingReceived) {
                bctbx_log(kModule, BCTBX_LOG_MESSAGE, "incoming call declined with 486 Busy Here");
                linphone_call_decline(call, LinphoneReasonBusy);
            } else if (engineState == LinphoneCallStateReleased) {
                linphone_core_clear_call_logs(engine_->core);
            }
            return;
        }
        int id = engine_->FindCall(call);
        if (id < 0) {
            if (engineState == LinphoneCallStateReleased) return;
            id = engine_->AddCall(call);
        }
        CallEntry& entry = engine_->calls[id];
        CallInfo info;
        info.id = id;
        auto deliver = [&](int state, int status) {
            info.state = state;
            info.last_status = status;
            if (info.last_status_text.empty()) info.last_status_text = StandardPhrase(status);
            info.media_status = entry.mediaActive ? MediaStatusCode::kActive : MediaStatusCode::kNone;
            entry.lastState = state;
            Deliver(info);
        };

        switch (engineState) {
            case LinphoneCallStateOutgoingProgress:
                if (entry.lastState < CallStateCode::kCalling) deliver(CallStateCode::kCalling, 0);
                break;
            case LinphoneCallStateOutgoingRinging:
                deliver(CallStateCode::kEarly, 180);
                break;
            case LinphoneCallStateOutgoingEarlyMedia:
                deliver(CallStateCode::kEarly, 183);
                break;
            case LinphoneCallStateConnected:
                entry.answered = true;
                deliver(CallStateCode::kConnecting, 200);
                if (!IsRunning()) return;
                info.last_status_text.clear();
                deliver(CallStateCode::kConfirmed, 200);
                break;
            case LinphoneCallStateStreamsRunning:
                // The engine has connected the call to the sound device.
                entry.mediaActive = true;
                break;
            case LinphoneCallStateEnd:
            case LinphoneCallStateError: {
                if (entry.lastState == CallStateCode::kDisconnected) break;
                entry.mediaActive = false;
                const LinphoneErrorInfo* error = linphone_call_get_error_info(call);
                int status = error ? linphone_error_info_get_protocol_code(error) : 0;
                std::string phrase = error ? Text(linphone_error_info_get_phrase(error)) : std::string();
                if (status < 200) {
                    phrase.clear();
                    if (entry.answered) {
                        status = 200;
                        phrase = "Normal call clearing";
                    } else if (entry.localHangup) {
                        // Cancelled before an answer.
                        status = 487;
                    } else {
                        status = linphone_reason_to_error_code(linphone_call_get_reason(call));
                        if (status < 300) status = 500;
                    }
                }
                info.last_status_text = phrase;
                // The mute belonged to the call that ended.
                if (speakerMuted_ && (id == callId_ || callId_ == -1)) {
                    speakerMuted_ = false;
                    ApplyLevels();
                }
                deliver(CallStateCode::kDisconnected, status);
                break;
            }
            case LinphoneCallStateReleased: {
                linphone_call_unref(entry.call);
                engine_->calls.erase(id);
                // The engine keeps no call history, not even in memory: the
                // program keeps its own, per account.
                linphone_core_clear_call_logs(engine_->core);
                break;
            }
            default:
                break;
        }
    } catch (...) {
        QUELMI_LOG(kModule, "on_call_state exceptional");
    }
}

// ---------------------------------------------------------------------------
// Levels and tones

void PjsuaApp::ApplyLevels() {
    // The engine's software gains act on the running call and on every later one.
    LinphoneCore* core = engine_->core;
    linphone_core_set_playback_gain_db(core, LevelToGainDb(speakerMuted_ ? 0.0f : speakerLevel_));
    linphone_core_set_mic_gain_db(core, LevelToGainDb(micLevel_));
}

void PjsuaApp::PjsuaSetSpeakerLevel(float level) {
    try {
        speakerLevel_ = level;
        SetLevels();
    } catch (...) {
        QUELMI_LOG(kModule, "PjsuaSetSpeakerLevel exceptional");
    }
}

void PjsuaApp::PjsuaSetSpeakerMuted(bool muted) {
    try {
        speakerMuted_ = muted;
        SetLevels();
    } catch (...) {
        QUELMI_LOG(kModule, "PjsuaSetSpeakerMuted exceptional");
    }
}

void PjsuaApp::PjsuaSetMicLevel(float level) {
    try {
        micLevel_ = level;
        SetLevels();
    } catch (...) {
        QUELMI_LOG(kModule, "PjsuaSetMicLevel exceptional");
    }
}

void PjsuaApp::SetLevels() {
    if (!IsRunning()) return;
    // Kept for the next call even when none runs now.
    ApplyLevels();
    LinphoneCall* call = engine_->Call(callId_);
    if (call == nullptr || linphone_call_get_state(call) != LinphoneCallStateStreamsRunning)
        Report("set volume failed", "no running call", kStatusNotRunning);
}

void PjsuaApp::SetNetworkReachable(bool reachable) {
    try {
        if (reachable == networkReachable_) return;
        networkReachable_ = reachable;
        if (IsRunning()) {
            // Going away closes the engine's transports; coming back opens them
            // again and registers at once instead of at the next refresh.
            linphone_core_set_network_reachable(engine_->core, reachable ? TRUE : FALSE);
            WatchSipSocket();
            if (reachable) linphone_core_refresh_registers(engine_->core);
        }
        emit networkReachableChanged(reachable);
    } catch (...) {
        QUELMI_LOG(kModule, "SetNetworkReachable exceptional");
    }
}

void PjsuaApp::NetworkChanged() {
    if (!networkReachable_ || !IsRunning()) return;
    try {
        // Another network under the same reachability (cable to Wi-Fi, a VPN):
        // new transports and a fresh registration from the new address.
        linphone_core_set_network_reachable(engine_->core, FALSE);
        linphone_core_set_network_reachable(engine_->core, TRUE);
        WatchSipSocket();
        linphone_core_refresh_registers(engine_->core);
    } catch (...) {
        QUELMI_LOG(kModule, "NetworkChanged exceptional");
    }
}

CallQualitySample PjsuaApp::CurrentCallQuality() const {
    CallQualitySample sample;
    if (!IsRunning()) return sample;
    LinphoneCall* call = engine_->Call(callId_);
    if (call == nullptr || linphone_call_get_state(call) != LinphoneCallStateStreamsRunning) return sample;
    sample.rating = linphone_call_get_current_quality(call);
    if (LinphoneCallStats* stats = linphone_call_get_audio_stats(call)) {
        // What this side lost on the way in, or what the far end reports losing.
        const float local = linphone_call_stats_get_local_loss_rate(stats);
        const float remote = linphone_call_stats_get_receiver_loss_rate(stats);
        sample.lossPercent = std::max(local, remote);
        linphone_call_stats_unref(stats);
    }
    return sample;
}

bool PjsuaApp::PjsuaPlayDigits(const std::string& digits) {
    try {
        if (!IsRunning()) return false;
        if (toneGen_ == nullptr) {
            toneGen_ = new ToneGenerator(
                [this](char digit, int onMs) {
                    if (!IsRunning()) return;
                    linphone_core_play_dtmf(engine_->core, digit, onMs);
                    // The engine ends the tone on the first tick after `onMs`.
                    engine_->tonesUntil.setRemainingTime(onMs + ToneGenerator::kOffMs);
                    UpdateTick();
                },
                this);
        }
        toneGen_->PlayDigits(digits);
        return true;
    } catch (...) {
        QUELMI_LOG(kModule, "PjsuaPlayDigits exceptional");
        return false;
    }
}

void PjsuaApp::PjsuaReleaseTones() {
    if (toneGen_ == nullptr) return;
    toneGen_->Stop();
    delete toneGen_;
    toneGen_ = nullptr;
}

// ---------------------------------------------------------------------------
// Shutdown

void PjsuaApp::PjsuaAppDestroy(bool destroyEngine) {
    if (destroyEngine) {
        try {
            DoDestroy(true);
        } catch (...) {
            QUELMI_LOG(kModule, "PjsuaAppDestroy exceptional");
        }
    } else {
        try {
            DoDestroy(false);
        } catch (...) {
            QUELMI_LOG(kModule, "PjsuaAppDestroy exceptional");
        }
    }
}

void PjsuaApp::DoDestroy(bool destroyEngine) {
    // 1. Without a main window the quit command has already run this sequence.
    if (!hasMainWindow_ || !hasMainWindow_()) return;
    // 2. From now on no call state is delivered: the notifications the shutdown
    // itself produces would reach a window that is going away.
    shuttingDown_ = true;
    // 3.-6. (The program adds no buddies, so there are none to delete.)
    PjsuaHangup();
    PjRemoveAccount();
    PjsuaReleaseTones();
    // 7.
    if (destroyEngine) DestroyEngine();
}

void PjsuaApp::DestroyEngine() {
    PjsuaReleaseTones();
    if (!engine_) return;
    engine_->iterateTimer.stop();
    if (engine_->sipSocket) engine_->sipSocket->Stop();
    if (engine_->core != nullptr) {
        LinphoneCore* core = engine_->core;
        // Calls still up are hung up properly (CANCEL or BYE) before the engine goes.
        for (auto& [id, entry] : engine_->calls) {
            LinphoneCallState state = linphone_call_get_state(entry.call);
            if (state != LinphoneCallStateEnd && state != LinphoneCallStateError &&
                state != LinphoneCallStateReleased)
                linphone_call_terminate(entry.call);
        }
        QDeadlineTimer deadline(kHangupWaitMs);
        while (!engine_->calls.empty() && !deadline.hasExpired()) {
            if (engine_->sipSocket) engine_->sipSocket->Screen();
            linphone_core_iterate(core);
            QThread::msleep(2);
        }
        linphone_core_stop(core);
        for (auto& [id, entry] : engine_->calls) linphone_call_unref(entry.call);
        engine_->calls.clear();
        for (auto& [id, account] : engine_->accounts) linphone_account_unref(account);
        engine_->accounts.clear();
        if (engine_->cbs != nullptr) {
            linphone_core_remove_callbacks(core, engine_->cbs);
            linphone_core_cbs_unref(engine_->cbs);
            engine_->cbs = nullptr;
        }
        linphone_core_unref(core);
        engine_->core = nullptr;
    }
    engine_.reset();
    transportId_ = -1;
    EngineLog::Flush();
}
