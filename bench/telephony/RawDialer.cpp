/*
 * Drives liblinphone directly as a dialer run from a plain loop. The constructor builds and starts
 * a core bound to loopback, with the G.729 encoder replaced, G729 then PCMU as the only enabled
 * codecs, and a random UDP SIP port. Callbacks find the dialer through the core's user data, then
 * set its flags and stamp times as registration and call states arrive. Register, Call and Hangup
 * send requests, while the header's Run loop calls Iterate until a flag is set or a deadline
 * passes, so flags change only during Iterate on the caller's thread. The dialer holds one
 * reference to the last call and drops it when the next call is placed or on destruction.
 */
#include "RawDialer.h"

#include <bctoolbox/logging.h>
#include <linphone/core.h>
#include <mediastreamer2/msfactory.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "telephony/G729Encoder.h"

namespace {

// Interval between engine ticks in microseconds, which is 5 ms.
constexpr int kIterateUs = 5000;

// Log handler that drops every message so the engine prints nothing.
void Discard(const char*, BctbxLogLevel, const char*, va_list) {}

LinphoneCore* Core(void* p) {
    return static_cast<LinphoneCore*>(p);
}

}  // namespace

struct RawDialerCallbacks {
    // Gets the dialer back from the user data that the constructor set on its callbacks object.
    static RawDialer* Owner(LinphoneCore* core) {
        return static_cast<RawDialer*>(
            linphone_core_cbs_get_user_data(linphone_core_get_current_callbacks(core)));
    }
    static void CallState(LinphoneCore* core, LinphoneCall*, LinphoneCallState state, const char*) {
        RawDialer* d = Owner(core);
        switch (state) {
            case LinphoneCallStateOutgoingRinging:
                // Only the first ringing state since Call is stamped, so a repeated 180 does not
                // move ringingAt.
                if (!d->ringing_) d->ringingAt_ = RawDialer::Clock::now();
                d->ringing_ = true;
                break;
            case LinphoneCallStateConnected:
                d->answeredAt_ = RawDialer::Clock::now();
                d->answered_ = true;
                break;
            // Error ends the waits just as End does, and WaitForRinging and WaitForAnswer then
            // return false because their flag stays unset.
            case LinphoneCallStateEnd:
            case LinphoneCallStateError:
                d->ended_ = true;
                break;
            // WaitForEnd waits for this state, not for End.
            case LinphoneCallStateReleased:
                d->released_ = true;
                break;
            default:
                break;
        }
    }
    static void Registration(LinphoneCore* core, LinphoneAccount*, LinphoneRegistrationState state,
                             const char*) {
        RawDialer* d = Owner(core);
        if (state == LinphoneRegistrationOk) d->registered_ = true;
        // Either outcome ends Register's wait, but only Ok makes it return true.
        if (state == LinphoneRegistrationOk || state == LinphoneRegistrationFailed)
            d->registrationDone_ = true;
    }
};

RawDialer::RawDialer(const std::string& workDir, const std::string& playFile) {
    // The engine does not start without its folder.
    std::filesystem::create_directories(workDir);
    LinphoneFactory* factory = linphone_factory_get();
    const std::string engineDir = workDir + "/";
    linphone_factory_set_data_dir(factory, engineDir.c_str());
    linphone_factory_set_config_dir(factory, engineDir.c_str());
    LinphoneConfig* config = linphone_factory_create_config(factory, nullptr);
    linphone_config_set_string(config, "sip", "bind_address", "127.0.0.1");
    linphone_config_set_string(config, "rtp", "bind_address", "127.0.0.1");
    LinphoneCore* core = linphone_factory_create_core_with_config_3(factory, config, nullptr);
    linphone_config_unref(config);
    bctbx_set_log_handler(Discard);
    LinphoneCoreCbs* cbs = linphone_factory_create_core_cbs(factory);
    linphone_core_cbs_set_user_data(cbs, this);
    linphone_core_cbs_set_call_state_changed(cbs, RawDialerCallbacks::CallState);
    linphone_core_cbs_set_account_registration_state_changed(cbs, RawDialerCallbacks::Registration);
    linphone_core_add_callbacks(core, cbs);
    linphone_core_cbs_unref(cbs);
    // With auto-iterate off, the engine moves only when Iterate calls linphone_core_iterate.
    linphone_core_set_auto_iterate_enabled(core, FALSE);
    linphone_core_enable_ipv6(core, FALSE);
    linphone_core_set_audio_port(core, -1);
    // The client's G.729 encoder (annex B off whatever the far end answers), so that
    // both dialers send the same stream.
    if (!G729Encoder::Install(linphone_core_get_ms_factory(core),
                              {ms_factory_lookup_filter_by_name, ms_factory_register_filter}))
        std::fprintf(stderr, "raw dialer: the engine has no G.729 encoder to replace\n");
    linphone_core_enable_video_capture(core, FALSE);
    linphone_core_enable_video_display(core, FALSE);
    linphone_core_set_ring(core, nullptr);
    linphone_core_set_ringback(core, nullptr);
    if (!playFile.empty()) {
        linphone_core_set_use_files(core, TRUE);
        linphone_core_set_play_file(core, playFile.c_str());
    }
    // G729 first, then PCMU, in that order of preference.
    bctbx_list_t* all = linphone_core_get_audio_payload_types(core);
    bctbx_list_t* order = nullptr;
    for (const char* wanted : {"G729", "PCMU"}) {
        for (bctbx_list_t* it = all; it != nullptr; it = bctbx_list_next(it)) {
            auto* pt = static_cast<LinphonePayloadType*>(bctbx_list_get_data(it));
            if (wanted == std::string(linphone_payload_type_get_mime_type(pt)) &&
                linphone_payload_type_get_clock_rate(pt) == 8000)
                order = bctbx_list_append(order, pt);
        }
    }
    for (bctbx_list_t* it = all; it != nullptr; it = bctbx_list_next(it)) {
        auto* pt = static_cast<LinphonePayloadType*>(bctbx_list_get_data(it));
        const bool keep = bctbx_list_find(order, pt) != nullptr;
        linphone_payload_type_enable(pt, keep ? TRUE : FALSE);
        // Annex B is turned off in both directions on every G729 entry, whether or not that entry
        // is kept.
        if (std::string(linphone_payload_type_get_mime_type(pt)) == "G729") {
            linphone_payload_type_set_recv_fmtp(pt, "annexb=no");
            linphone_payload_type_set_send_fmtp(pt, "annexb=no");
        }
        if (!keep) order = bctbx_list_append(order, pt);
    }
    linphone_core_set_audio_payload_types(core, order);
    // order shares its elements with all, so only its list nodes are freed here, and each payload
    // type is released once through all.
    bctbx_list_free(order);
    bctbx_list_free_with_data(all, reinterpret_cast<bctbx_list_free_func>(linphone_payload_type_unref));
    LinphoneTransports* transports = linphone_factory_create_transports(factory);
    // SIP runs only over UDP, on a random port.
    linphone_transports_set_udp_port(transports, LC_SIP_TRANSPORT_RANDOM);
    linphone_transports_set_tcp_port(transports, LC_SIP_TRANSPORT_DISABLED);
    linphone_transports_set_tls_port(transports, LC_SIP_TRANSPORT_DISABLED);
    linphone_core_set_transports(core, transports);
    linphone_transports_unref(transports);
    linphone_core_start(core);
    bctbx_set_log_handler(Discard);
    core_ = core;
}

RawDialer::~RawDialer() {
    if (call_ != nullptr) linphone_call_unref(static_cast<LinphoneCall*>(call_));
    linphone_core_stop(Core(core_));
    linphone_core_unref(Core(core_));
}

void RawDialer::Iterate() {
    linphone_core_iterate(Core(core_));
    // The next tick is due one interval after the previous one was due, however
    // long the iterate took, as with the wrapper's precise Qt timer; a tick that
    // is already overdue (the engine was not ticked for a while) starts a new one.
    const auto interval = std::chrono::microseconds(kIterateUs);
    // Example: the previous tick was due at 100 ms and it is now 103 ms, so the next is due at 105
    // ms and the sleep lasts 2 ms. At 112 ms the tick is overdue and the next is set to 117 ms. On
    // the first call nextTick_ is the clock's epoch, so it always starts fresh.
    const auto now = Clock::now();
    nextTick_ += interval;
    if (nextTick_ < now) nextTick_ = now + interval;
    std::this_thread::sleep_until(nextTick_);
}

void RawDialer::RunFor(int ms) {
    // Each Iterate may sleep up to one interval, so the run can end up to 5 ms past the deadline.
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) Iterate();
}

bool RawDialer::Register(const std::string& user, const std::string& password, const std::string& server,
                         int timeoutMs) {
    LinphoneCore* core = Core(core_);
    LinphoneFactory* factory = linphone_factory_get();
    // The identity is sip:user@server, and the registrar is the same server forced to UDP.
    LinphoneAddress* identity =
        linphone_factory_create_address(factory, ("sip:" + user + "@" + server).c_str());
    LinphoneAddress* registrar =
        linphone_factory_create_address(factory, ("sip:" + server + ";transport=udp").c_str());
    LinphoneAccountParams* params = linphone_core_create_account_params(core);
    linphone_account_params_set_identity_address(params, identity);
    linphone_account_params_set_server_address(params, registrar);
    linphone_account_params_set_register_enabled(params, TRUE);
    LinphoneAccount* account = linphone_core_create_account(core, params);
    linphone_account_params_unref(params);
    linphone_address_unref(identity);
    linphone_address_unref(registrar);
    // Credentials are the username and password only, with no realm or domain.
    LinphoneAuthInfo* auth = linphone_factory_create_auth_info_2(
        factory, user.c_str(), nullptr, password.c_str(), nullptr, nullptr, nullptr, nullptr);
    linphone_core_add_auth_info(core, auth);
    linphone_auth_info_unref(auth);
    linphone_core_add_account(core, account);
    linphone_core_set_default_account(core, account);
    linphone_account_unref(account);
    // Returns false on timeout, or when the registrar answered but registration failed.
    return Run([this] { return registrationDone_; }, timeoutMs) && registered_;
}

bool RawDialer::Call(const std::string& uri) {
    // Drops the previous call and clears every flag, so the waits see only this call's states.
    if (call_ != nullptr) linphone_call_unref(static_cast<LinphoneCall*>(call_));
    call_ = nullptr;
    ringing_ = answered_ = ended_ = released_ = false;
    LinphoneCore* core = Core(core_);
    LinphoneAddress* to = linphone_factory_create_address(linphone_factory_get(), uri.c_str());
    LinphoneCallParams* params = linphone_core_create_call_params(core, nullptr);
    linphone_call_params_enable_video(params, FALSE);
    // Stamped before the invite, so the measured ringing and answer delays include the invite call
    // itself.
    placedAt_ = Clock::now();
    LinphoneCall* call = linphone_core_invite_address_with_params(core, to, params);
    linphone_call_params_unref(params);
    linphone_address_unref(to);
    // A reference of the dialer's own keeps call_ valid after the engine releases the call; Call
    // and the destructor drop it.
    if (call != nullptr) call_ = linphone_call_ref(call);
    return call != nullptr;
}

void RawDialer::Hangup() {
    // Once End or Error has arrived nothing is sent, but WaitForEnd still waits for Released.
    if (call_ != nullptr && !ended_) linphone_call_terminate(static_cast<LinphoneCall*>(call_));
}
