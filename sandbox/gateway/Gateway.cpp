/*
 * Runs a Linphone core as a scripted SIP user agent. Start writes the tone file, configures and
 * starts the core, registers the account and then drives the engine from a timer, because the
 * engine does not iterate on its own. Engine events return through the static trampolines to
 * OnCallState and OnRegistration. These keep calls_, which tracks each engine call under a local
 * id from its first state to Released, and start the answer and limit timers. Command handles
 * input lines. Stop, which the destructor also calls, hangs up, drops every reference and releases
 * the core.
 */
#include "Gateway.h"

#include <bctoolbox/logging.h>
#include <linphone/core.h>
#include <linphone/logging.h>

#include <QDir>
#include <QFile>
#include <cstdio>
#include <utility>

#include "CallReporter.h"
#include "WavFile.h"

namespace {

// Engine events and callbacks happen only inside linphone_core_iterate, which the iterate_ timer
// calls at this interval.
constexpr int kIterateMs = 5;
constexpr int kToneMs = 30000;
constexpr double kToneAmplitude = 0.5;

// The header stores engine objects as void* so that it needs no Linphone include; these casts
// restore their types.
LinphoneCore* Core(void* p) {
    return static_cast<LinphoneCore*>(p);
}
LinphoneCall* CallOf(void* p) {
    return static_cast<LinphoneCall*>(p);
}

// Installed as the bctoolbox handler so that nothing the engine logs reaches the console.
void DiscardLog(const char*, BctbxLogLevel, const char*, va_list) {}

// A null engine string becomes a null QString, which prints as empty.
QString Text(const char* s) {
    return s ? QString::fromUtf8(s) : QString();
}

// linphone_address_as_string returns an allocated string, so it is copied into a QString and then
// freed with bctbx_free.
QString AddressText(const LinphoneAddress* address) {
    if (address == nullptr) return {};
    char* text = linphone_address_as_string(address);
    QString result = Text(text);
    bctbx_free(text);
    return result;
}

}  // namespace

// C callback trampolines for the engine. As a friend, it reaches Gateway's private handlers.
struct GatewayCallbacks {
    // Recovers the Gateway stored as user data on the callbacks object now dispatching (set in
    // Start); null means the event is ignored.
    static Gateway* Owner(LinphoneCore* core) {
        LinphoneCoreCbs* cbs = linphone_core_get_current_callbacks(core);
        return cbs ? static_cast<Gateway*>(linphone_core_cbs_get_user_data(cbs)) : nullptr;
    }
    static void CallState(LinphoneCore* core, LinphoneCall* call, LinphoneCallState state, const char*) {
        if (Gateway* g = Owner(core)) g->OnCallState(call, state);
    }
    // What became of a transfer this gateway asked for.
    static void Transfer(LinphoneCore*, LinphoneCall*, LinphoneCallState state) {
        std::printf("TRANSFER state=%s\n", linphone_call_state_to_string(state));
        std::fflush(stdout);
    }
    static void Registration(LinphoneCore* core, LinphoneAccount* account, LinphoneRegistrationState state,
                             const char*) {
        // The error info may be absent; the code is then reported as 0.
        const LinphoneErrorInfo* info = linphone_account_get_error_info(account);
        if (Gateway* g = Owner(core))
            g->OnRegistration(state, info ? linphone_error_info_get_protocol_code(info) : 0);
    }
};

// The reporter is a Qt child of the gateway, and its lines go through the same Print as every
// event.
Gateway::Gateway(GatewayOptions options, QObject* parent) : QObject(parent), options_(std::move(options)) {
    reporter_ = new CallReporter(options_.reportUrl, this);
    connect(reporter_, &CallReporter::reported, this, [](const QString& line) { Print(line); });
}

// Releases the engine even when no "quit" command arrived.
Gateway::~Gateway() {
    Stop();
}

// Flushes after every line so that a process reading the pipe sees each event at once, not when
// the buffer fills.
void Gateway::Print(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Each failure prints one FAILED line and returns false. Once core_ is set, the destructor's Stop
// still releases the core.
bool Gateway::Start() {
    QDir().mkpath(options_.workDir);
    const QString engineDir = options_.workDir + "/engine";
    QDir().mkpath(engineDir);
    const QString tone = options_.workDir + "/tone.wav";
    if (!WavFile::WriteTone(tone.toStdString(), options_.toneHz, kToneAmplitude, kToneMs)) {
        Print("FAILED cannot write " + tone);
        return false;
    }

    // The engine's own log goes to a file: standard output carries the events only.
    bctbx_set_log_handler(DiscardLog);
    LinphoneLoggingService* logging = linphone_logging_service_get();
    linphone_logging_service_set_log_file(logging, options_.workDir.toUtf8().constData(), "engine.log", 0);
    linphone_logging_service_set_log_level_mask(logging, LinphoneLogLevelMessage | LinphoneLogLevelWarning |
                                                             LinphoneLogLevelError | LinphoneLogLevelFatal);

    // The engine joins its folder and file names without a separator.
    LinphoneFactory* factory = linphone_factory_get();
    linphone_factory_set_data_dir(factory, (engineDir + "/").toUtf8().constData());
    linphone_factory_set_config_dir(factory, (engineDir + "/").toUtf8().constData());
    // Created from no file, so the configuration holds only what is set here. The same bind
    // address is given to the sip and rtp sections so that signalling and media both listen only
    // there.
    LinphoneConfig* config = linphone_factory_create_config(factory, nullptr);
    const QByteArray bind = options_.bindAddress.toUtf8();
    linphone_config_set_string(config, "sip", "bind_address", bind.constData());
    linphone_config_set_string(config, "rtp", "bind_address", bind.constData());
    linphone_config_set_int(config, "misc", "tone_indications", 0);
    LinphoneCore* core = linphone_factory_create_core_with_config_3(factory, config, nullptr);
    // Drops only this function's reference; the core keeps its own.
    linphone_config_unref(config);
    bctbx_set_log_handler(DiscardLog);  // creating the engine put the console back
    if (core == nullptr) {
        Print("FAILED engine");
        return false;
    }
    // Stored as soon as it exists, so that Stop can release it even if a later step fails.
    core_ = core;
    LinphoneCoreCbs* cbs = linphone_factory_create_core_cbs(factory);
    // This user data is how GatewayCallbacks::Owner finds the gateway. cbs_ is kept so Stop can
    // remove and unref the callbacks.
    linphone_core_cbs_set_user_data(cbs, this);
    linphone_core_cbs_set_call_state_changed(cbs, GatewayCallbacks::CallState);
    linphone_core_cbs_set_transfer_state_changed(cbs, GatewayCallbacks::Transfer);
    linphone_core_cbs_set_account_registration_state_changed(cbs, GatewayCallbacks::Registration);
    linphone_core_add_callbacks(core, cbs);
    cbs_ = cbs;

    // With auto-iteration off, the engine advances only when the iterate_ timer calls it.
    linphone_core_set_auto_iterate_enabled(core, FALSE);
    linphone_core_enable_ipv6(core, FALSE);
    linphone_core_set_max_calls(core, 16);
    linphone_core_set_audio_port(core, -1);  // a free RTP port chosen by the system
    // Lets an incoming call wait up to an hour unanswered, so the engine does not give up before
    // the answer timer fires.
    linphone_core_set_inc_timeout(core, 3600);
    linphone_core_enable_video_capture(core, FALSE);
    linphone_core_enable_video_display(core, FALSE);
    LinphoneVideoActivationPolicy* video = linphone_factory_create_video_activation_policy(factory);
    linphone_video_activation_policy_set_automatically_accept(video, FALSE);
    linphone_video_activation_policy_set_automatically_initiate(video, FALSE);
    linphone_core_set_video_activation_policy(core, video);
    linphone_video_activation_policy_unref(video);
    // No ring or ringback sounds are played. With use_files on, the tone file is what the caller
    // hears, and recording stays off until SetRecordFileForNextCall sets a file.
    linphone_core_set_ring(core, nullptr);
    linphone_core_set_ringback(core, nullptr);
    linphone_core_set_use_files(core, TRUE);
    linphone_core_set_play_file(core, tone.toUtf8().constData());
    linphone_core_set_record_file(core, nullptr);

    // The only transport is UDP, on a port chosen at random; TCP and TLS are disabled.
    LinphoneTransports* transports = linphone_factory_create_transports(factory);
    linphone_transports_set_udp_port(transports, LC_SIP_TRANSPORT_RANDOM);
    linphone_transports_set_tcp_port(transports, LC_SIP_TRANSPORT_DISABLED);
    linphone_transports_set_tls_port(transports, LC_SIP_TRANSPORT_DISABLED);
    linphone_core_set_transports(core, transports);
    linphone_transports_unref(transports);
    if (linphone_core_start(core) != 0) {
        Print("FAILED start");
        return false;
    }
    bctbx_set_log_handler(DiscardLog);  // and so did starting it
    // Prepares the recording for the first call, whose id is nextId_ (1).
    SetRecordFileForNextCall();

    const QByteArray identity = ("sip:" + options_.user + "@" + options_.server).toUtf8();
    const QByteArray registrar = ("sip:" + options_.server + ";transport=udp").toUtf8();
    LinphoneAddress* identityAddress = linphone_factory_create_address(factory, identity.constData());
    LinphoneAddress* registrarAddress = linphone_factory_create_address(factory, registrar.constData());
    // Either address may fail to parse; each one that was created is released before returning.
    if (identityAddress == nullptr || registrarAddress == nullptr) {
        Print("FAILED server address " + options_.server);
        if (identityAddress) linphone_address_unref(identityAddress);
        if (registrarAddress) linphone_address_unref(registrarAddress);
        return false;
    }
    LinphoneAccountParams* params = linphone_core_create_account_params(core);
    linphone_account_params_set_identity_address(params, identityAddress);
    linphone_account_params_set_server_address(params, registrarAddress);
    linphone_account_params_set_register_enabled(params, TRUE);
    linphone_account_params_set_expires(params, 3600);
    LinphoneAccount* account = linphone_core_create_account(core, params);
    // The account holds what it needs, so the parameters, addresses and auth info are released
    // here, and the account itself after the core has taken it.
    linphone_account_params_unref(params);
    linphone_address_unref(identityAddress);
    linphone_address_unref(registrarAddress);
    // Supplies the user name and password used to answer the server's authentication challenges.
    LinphoneAuthInfo* auth = linphone_factory_create_auth_info_2(
        factory, options_.user.toUtf8().constData(), nullptr, options_.password.toUtf8().constData(), nullptr,
        nullptr, nullptr, nullptr);
    linphone_core_add_auth_info(core, auth);
    linphone_auth_info_unref(auth);
    linphone_core_add_account(core, account);
    linphone_core_set_default_account(core, account);
    linphone_account_unref(account);

    // The core_ check makes a tick that is still pending after Stop do nothing.
    connect(&iterate_, &QTimer::timeout, this, [this] {
        if (core_) linphone_core_iterate(Core(core_));
    });
    iterate_.setTimerType(Qt::PreciseTimer);
    iterate_.start(kIterateMs);
    return true;
}

// READY is printed once per gateway, on the first successful registration, while every failure
// prints its SIP code (e.g. 403).
void Gateway::OnRegistration(int state, int code) {
    if (state == LinphoneRegistrationOk && !ready_) {
        ready_ = true;
        Print("READY user=" + options_.user);
    } else if (state == LinphoneRegistrationFailed) {
        Print(QStringLiteral("REGISTRATION-FAILED code=%1").arg(code));
    }
}

// Linear search by engine pointer; -1 means the call is not tracked.
int Gateway::Find(void* call) const {
    for (const auto& [id, entry] : calls_) {
        if (entry.call == call) return id;
    }
    return -1;
}

// A call first seen in any state other than Released gets a new id and one held reference. Ids
// start at 1 and are never reused.
void Gateway::OnCallState(void* callPtr, int state) {
    LinphoneCall* call = CallOf(callPtr);
    int id = Find(call);
    if (id < 0) {
        if (state == LinphoneCallStateReleased) return;
        id = nextId_++;
        Call entry;
        entry.call = linphone_call_ref(call);
        entry.incoming = linphone_call_get_dir(call) == LinphoneCallIncoming;
        entry.callId = Text(linphone_call_log_get_call_id(linphone_call_get_call_log(call)));
        calls_[id] = entry;
    }
    // A std::map keeps its elements in place, so this reference stays valid while other entries
    // are added.
    Call& entry = calls_[id];
    const QString tag = QStringLiteral("id=%1").arg(id);

    // Every state of an outgoing call is printed with its protocol code; incoming calls print only
    // the events below.
    if (!entry.incoming) {
        const LinphoneErrorInfo* info = linphone_call_get_error_info(call);
        Print(QStringLiteral("OUTGOING %1 state=%2 code=%3")
                  .arg(tag, Text(linphone_call_state_to_string(static_cast<LinphoneCallState>(state))))
                  .arg(info ? linphone_error_info_get_protocol_code(info) : 0));
    }

    switch (state) {
        // The From custom header, when present, is shown in preference to the remote address. The
        // callee (To user) and the caller (remote user) are kept for the report.
        case LinphoneCallStateIncomingReceived: {
            const LinphoneCallParams* remote = linphone_call_get_remote_params(call);
            QString from = remote ? Text(linphone_call_params_get_custom_header(remote, "From")) : QString();
            if (from.isEmpty()) from = AddressText(linphone_call_get_remote_address(call));
            const LinphoneAddress* to = linphone_call_get_to_address(call);
            entry.callee = to ? Text(linphone_address_get_username(to)) : QString();
            entry.caller = Text(linphone_address_get_username(linphone_call_get_remote_address(call)));
            Print(QStringLiteral("INCOMING %1 to=%2 from=%3").arg(tag, entry.callee, from));
            // Parented to the gateway. It answers after answerDelayMs, provided Answer still finds
            // the call waiting.
            entry.answerTimer = new QTimer(this);
            entry.answerTimer->setSingleShot(true);
            connect(entry.answerTimer, &QTimer::timeout, this, [this, id] { Answer(id); });
            entry.answerTimer->start(options_.answerDelayMs);
            break;
        }
        // The talk time, and so the reported duration, is counted from Connected.
        case LinphoneCallStateConnected:
            entry.answered = true;
            entry.talk.start();
            if (entry.incoming) {
                entry.limitTimer = new QTimer(this);
                entry.limitTimer->setSingleShot(true);
                // A coarse timer may fire up to 5 % early; the reported duration must
                // reach the limit.
                entry.limitTimer->setTimerType(Qt::PreciseTimer);
                // Looks the call up by id and skips calls already ended, so the limit never
                // terminates a call twice.
                connect(entry.limitTimer, &QTimer::timeout, this, [this, id] {
                    auto it = calls_.find(id);
                    if (it != calls_.end() && !it->second.ended) {
                        Print(QStringLiteral("LIMIT id=%1").arg(id));
                        linphone_call_terminate(CallOf(it->second.call));
                    }
                });
                // The limit is in seconds and the timer takes milliseconds: 600 gives 600000.
                entry.limitTimer->start(options_.maxCallSeconds * 1000);
            }
            break;
        case LinphoneCallStateStreamsRunning:
            // StreamsRunning can recur for the same call, so streamsReported lets ANSWERED be
            // printed only once.
            if (entry.incoming && !entry.streamsReported) {
                entry.streamsReported = true;
                const LinphonePayloadType* pt =
                    linphone_call_params_get_used_audio_payload_type(linphone_call_get_current_params(call));
                Print(QStringLiteral("ANSWERED %1 codec=%2/%3 payload=%4")
                          .arg(tag, pt ? Text(linphone_payload_type_get_mime_type(pt)) : QString("none"))
                          .arg(pt ? linphone_payload_type_get_clock_rate(pt) : 0)
                          .arg(pt ? linphone_payload_type_get_number(pt) : -1));
            }
            break;
        // End and Error may both reach one call. The ended flag lets only the first stop the
        // timers, print ENDED and report. A call never answered counts 0 ms and is not reported.
        case LinphoneCallStateEnd:
        case LinphoneCallStateError: {
            if (entry.ended) break;
            entry.ended = true;
            if (entry.answerTimer) entry.answerTimer->stop();
            if (entry.limitTimer) entry.limitTimer->stop();
            const LinphoneErrorInfo* info = linphone_call_get_error_info(call);
            const qint64 ms = entry.answered ? entry.talk.elapsed() : 0;
            if (entry.incoming) {
                Print(QStringLiteral("ENDED %1 answered=%2 ms=%3 code=%4")
                          .arg(tag)
                          .arg(entry.answered ? 1 : 0)
                          .arg(ms)
                          .arg(info ? linphone_error_info_get_protocol_code(info) : 0));
                if (entry.answered) reporter_->Report(entry.caller, entry.callee, entry.callId, ms);
            }
            break;
        }
        // Released is the last state. Timers are deleted later, the held reference is dropped and
        // the entry is erased.
        case LinphoneCallStateReleased: {
            if (entry.incoming) Print(QStringLiteral("RELEASED %1").arg(tag));
            if (entry.answerTimer) entry.answerTimer->deleteLater();
            if (entry.limitTimer) entry.limitTimer->deleteLater();
            linphone_call_unref(call);
            calls_.erase(id);
            // Example: call 1 is answered with call-1.wav; call 2, arriving during it, shows
            // record=none. Once both are released, call-3.wav is prepared for the next call.
            if (calls_.empty()) SetRecordFileForNextCall();
            break;
        }
        default:
            break;
    }
}

void Gateway::SetRecordFileForNextCall() {
    // The engine records into the file set while no call runs (setting it during a
    // call would redirect that call), so it is set between calls, for the next one.
    recordFor_ = nextId_;
    // Removing any file left under that name means the recording found afterwards comes from this
    // call.
    const QString record = RecordPath(recordFor_);
    QFile::remove(record);
    linphone_core_set_record_file(Core(core_), record.toUtf8().constData());
}

// With workDir "/tmp/gw" and id 3, this gives "/tmp/gw/call-3.wav".
QString Gateway::RecordPath(int id) const {
    return QStringLiteral("%1/call-%2.wav").arg(options_.workDir).arg(id);
}

// Does nothing if the call is gone, has ended, or has left IncomingReceived (e.g. the caller
// cancelled). Otherwise it accepts without video.
void Gateway::Answer(int id) {
    auto it = calls_.find(id);
    if (it == calls_.end() || it->second.ended) return;
    LinphoneCall* call = CallOf(it->second.call);
    if (linphone_call_get_state(call) != LinphoneCallStateIncomingReceived) return;
    LinphoneCallParams* params = linphone_core_create_call_params(Core(core_), call);
    linphone_call_params_enable_video(params, FALSE);
    linphone_call_accept_with_params(call, params);
    linphone_call_params_unref(params);
    // What the network hears from the caller is recorded, one file per call.
    Print(QStringLiteral("ACCEPTED id=%1 record=%2").arg(id).arg(recordFor_ == id ? RecordPath(id) : "none"));
}

// Only asks the engine to terminate; entries stay until each call reaches Released.
void Gateway::HangupAll() {
    for (auto& [id, entry] : calls_) {
        if (!entry.ended) linphone_call_terminate(CallOf(entry.call));
    }
}

// "  call   sip:a@b " trims to "call   sip:a@b". The word is "call" and the rest, "  sip:a@b",
// trims to the argument. Lines are ignored before Start and after Stop.
void Gateway::Command(const QString& line) {
    const QString command = line.trimmed();
    if (command.isEmpty() || core_ == nullptr) return;
    const QString word = command.section(' ', 0, 0);
    const QString argument = command.section(' ', 1).trimmed();
    if (word == "hangup") {
        HangupAll();
    } else if (word == "call" && !argument.isEmpty()) {
        LinphoneCallParams* params = linphone_core_create_call_params(Core(core_), nullptr);
        linphone_call_params_enable_video(params, FALSE);
        LinphoneAddress* to =
            linphone_factory_create_address(linphone_factory_get(), argument.toUtf8().constData());
        // The new call is tracked from its first state callback, not here.
        LinphoneCall* call = to ? linphone_core_invite_address_with_params(Core(core_), to, params) : nullptr;
        if (to) linphone_address_unref(to);
        linphone_call_params_unref(params);
        if (call == nullptr) Print("COMMAND-FAILED " + command);
    } else if (word == "transfer" && !argument.isEmpty()) {
        // The first answered, unended incoming call in id order is transferred. If there is none,
        // the command fails.
        for (auto& [id, entry] : calls_) {
            if (entry.incoming && entry.answered && !entry.ended) {
                if (linphone_call_transfer(CallOf(entry.call), argument.toUtf8().constData()) != 0)
                    Print("COMMAND-FAILED " + command);
                return;
            }
        }
        Print("COMMAND-FAILED " + command);
    } else if (word == "ringing" && (argument == "on" || argument == "off")) {
        // Off: calls are answered with 200 straight away, no 180 Ringing first (as some gateways do).
        linphone_core_enable_auto_send_ringing(Core(core_), argument == "on");
        Print("RINGING " + argument);
    } else if (word == "quit") {
        // finished is emitted after the engine has been released.
        Stop();
        emit finished();
    } else {
        Print("COMMAND-UNKNOWN " + command);
    }
}

// Stopping the ticks first keeps the engine from iterating during teardown. A second call finds
// core_ null and returns. The held call references are dropped, and the map is cleared, before the
// core is stopped and its callbacks removed.
void Gateway::Stop() {
    iterate_.stop();
    if (core_ == nullptr) return;
    LinphoneCore* core = Core(core_);
    HangupAll();
    for (auto& [id, entry] : calls_) linphone_call_unref(CallOf(entry.call));
    calls_.clear();
    linphone_core_stop(core);
    linphone_core_remove_callbacks(core, static_cast<LinphoneCoreCbs*>(cbs_));
    linphone_core_cbs_unref(static_cast<LinphoneCoreCbs*>(cbs_));
    linphone_core_unref(core);
    core_ = nullptr;
    cbs_ = nullptr;
}
