/*
 * Lists the engine functions the program calls once, in an X-macro, and derives from it both a
 * table of pointers with the exact declared types and the loading that fills them. Callers run
 * LinphoneApi::Load before any engine call; after that, each engine name in their code resolves to
 * its table entry through a macro, so the calling code reads as if it were linked to the library.
 * The library's headers are included above the macros, so their declarations are seen unchanged.
 */
#pragma once

// The engine library (liblinphone and its toolbox) is loaded when the engine is
// first started, not when the program starts: it brings some 180 shared libraries
// whose loading would otherwise come before the first window. The engine
// wrapper's sources include this header instead of the library's own headers;
// each engine function they call goes through a pointer looked up at loading.
// A function called there must be listed below (the link fails otherwise, since
// the program does not link the library).
#include <bctoolbox/list.h>
#include <bctoolbox/logging.h>
#include <linphone/core.h>
#include <linphone/logging.h>
#include <mediastreamer2/msfactory.h>

#include <string>

// The macro passed as X is applied to each name: once to make a Table member and once to make a
// dlsym look-up in LinphoneApi.cpp. Every name here must exist in the loaded library, since a
// single missing name makes the whole Load fail. A new function needs an entry here and a
// redirecting #define below.
#define QUELMI_LINPHONE_FUNCTIONS(X)                               \
    X(bctbx_add_log_handler)                                       \
    X(bctbx_create_log_handler)                                    \
    X(bctbx_list_append)                                           \
    X(bctbx_list_free)                                             \
    X(bctbx_list_free_with_data)                                   \
    X(bctbx_list_get_data)                                         \
    X(bctbx_list_next)                                             \
    X(bctbx_logv)                                                  \
    X(bctbx_set_log_handler)                                       \
    X(bctbx_set_log_level_mask)                                    \
    X(linphone_account_get_error_info)                             \
    X(linphone_account_get_params)                                 \
    X(linphone_account_get_state)                                  \
    X(linphone_account_params_clone)                               \
    X(linphone_account_params_set_expires)                         \
    X(linphone_account_params_set_identity_address)                \
    X(linphone_account_params_set_publish_enabled)                 \
    X(linphone_account_params_set_register_enabled)                \
    X(linphone_account_params_set_server_address)                  \
    X(linphone_account_params_unref)                               \
    X(linphone_account_ref)                                        \
    X(linphone_account_set_params)                                 \
    X(linphone_account_unref)                                      \
    X(linphone_address_get_display_name)                           \
    X(linphone_address_get_domain)                                 \
    X(linphone_address_get_port)                                   \
    X(linphone_address_get_username)                               \
    X(linphone_address_set_transport)                              \
    X(linphone_address_unref)                                      \
    X(linphone_auth_info_unref)                                    \
    X(linphone_call_decline)                                       \
    X(linphone_call_get_audio_stats)                               \
    X(linphone_call_get_current_quality)                           \
    X(linphone_call_get_dir)                                       \
    X(linphone_call_get_error_info)                                \
    X(linphone_call_get_reason)                                    \
    X(linphone_call_get_state)                                     \
    X(linphone_call_params_enable_video)                           \
    X(linphone_call_params_unref)                                  \
    X(linphone_call_ref)                                           \
    X(linphone_call_stats_get_local_loss_rate)                     \
    X(linphone_call_stats_get_receiver_loss_rate)                  \
    X(linphone_call_stats_unref)                                   \
    X(linphone_call_terminate)                                     \
    X(linphone_call_unref)                                         \
    X(linphone_config_set_int)                                     \
    X(linphone_config_set_string)                                  \
    X(linphone_config_unref)                                       \
    X(linphone_core_add_account)                                   \
    X(linphone_core_add_auth_info)                                 \
    X(linphone_core_add_callbacks)                                 \
    X(linphone_core_cbs_get_user_data)                             \
    X(linphone_core_cbs_set_account_registration_state_changed)    \
    X(linphone_core_cbs_set_call_state_changed)                    \
    X(linphone_core_cbs_set_user_data)                             \
    X(linphone_core_cbs_unref)                                     \
    X(linphone_core_clear_all_auth_info)                           \
    X(linphone_core_clear_call_logs)                               \
    X(linphone_core_create_account)                                \
    X(linphone_core_create_account_params)                         \
    X(linphone_core_create_call_params)                            \
    X(linphone_core_create_nat_policy)                             \
    X(linphone_core_disable_chat)                                  \
    X(linphone_core_enable_auto_send_ringing)                      \
    X(linphone_core_enable_friend_list_subscription)               \
    X(linphone_core_enable_ipv6)                                   \
    X(linphone_core_enable_video_capture)                          \
    X(linphone_core_enable_video_display)                          \
    X(linphone_core_get_audio_payload_types)                       \
    X(linphone_core_get_config)                                    \
    X(linphone_core_get_current_callbacks)                         \
    X(linphone_core_get_default_account)                           \
    X(linphone_core_get_default_input_audio_device)                \
    X(linphone_core_get_default_output_audio_device)               \
    X(linphone_core_get_global_state)                              \
    X(linphone_core_get_ms_factory)                                \
    X(linphone_core_get_transports_used)                           \
    X(linphone_core_invite_address_with_params)                    \
    X(linphone_core_iterate)                                       \
    X(linphone_core_play_dtmf)                                     \
    X(linphone_core_refresh_registers)                             \
    X(linphone_core_remove_account)                                \
    X(linphone_core_remove_callbacks)                              \
    X(linphone_core_set_audio_payload_types)                       \
    X(linphone_core_set_audio_port)                                \
    X(linphone_core_set_auto_iterate_enabled)                      \
    X(linphone_core_set_default_account)                           \
    X(linphone_core_set_log_handler)                               \
    X(linphone_core_set_max_calls)                                 \
    X(linphone_core_set_media_encryption)                          \
    X(linphone_core_set_media_encryption_mandatory)                \
    X(linphone_core_set_mic_gain_db)                               \
    X(linphone_core_set_nat_policy)                                \
    X(linphone_core_set_network_reachable)                         \
    X(linphone_core_set_play_file)                                 \
    X(linphone_core_set_playback_gain_db)                          \
    X(linphone_core_set_record_file)                               \
    X(linphone_core_set_ring)                                      \
    X(linphone_core_set_ringback)                                  \
    X(linphone_core_set_transports)                                \
    X(linphone_core_set_use_files)                                 \
    X(linphone_core_set_video_activation_policy)                   \
    X(linphone_core_start)                                         \
    X(linphone_core_stop)                                          \
    X(linphone_core_unref)                                         \
    X(linphone_error_info_get_phrase)                              \
    X(linphone_error_info_get_protocol_code)                       \
    X(linphone_factory_create_address)                             \
    X(linphone_factory_create_auth_info_2)                         \
    X(linphone_factory_create_config)                              \
    X(linphone_factory_create_core_cbs)                            \
    X(linphone_factory_create_core_with_config_3)                  \
    X(linphone_factory_create_transports)                          \
    X(linphone_factory_create_video_activation_policy)             \
    X(linphone_factory_get)                                        \
    X(linphone_factory_set_config_dir)                             \
    X(linphone_factory_set_data_dir)                               \
    X(linphone_factory_set_msplugins_dir)                          \
    X(linphone_logging_service_get)                                \
    X(linphone_logging_service_set_log_level_mask)                 \
    X(linphone_nat_policy_enable_ice)                              \
    X(linphone_nat_policy_enable_stun)                             \
    X(linphone_nat_policy_enable_turn)                             \
    X(linphone_nat_policy_enable_upnp)                             \
    X(linphone_nat_policy_unref)                                   \
    X(linphone_payload_type_enable)                                \
    X(linphone_payload_type_get_clock_rate)                        \
    X(linphone_payload_type_get_mime_type)                         \
    X(linphone_payload_type_set_recv_fmtp)                         \
    X(linphone_payload_type_set_send_fmtp)                         \
    X(linphone_payload_type_unref)                                 \
    X(linphone_reason_to_error_code)                               \
    X(linphone_transports_get_udp_port)                            \
    X(linphone_transports_set_dtls_port)                           \
    X(linphone_transports_set_tcp_port)                            \
    X(linphone_transports_set_tls_port)                            \
    X(linphone_transports_set_udp_port)                            \
    X(linphone_transports_unref)                                   \
    X(linphone_video_activation_policy_set_automatically_accept)   \
    X(linphone_video_activation_policy_set_automatically_initiate) \
    X(linphone_video_activation_policy_unref)                      \
    X(ms_factory_lookup_filter_by_name)                            \
    X(ms_factory_register_filter)

namespace LinphoneApi {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
struct Table {
// ::name refers to the library's global function, not to the member of the same name being
// declared, so each member gets that function's exact pointer type. This needs the real
// declarations, which is why the table comes before the redirecting macros.
#define QUELMI_LINPHONE_POINTER(name) decltype(&::name) name = nullptr;
    // Every member starts null and stays null unless a load completes.
    QUELMI_LINPHONE_FUNCTIONS(QUELMI_LINPHONE_POINTER)
#undef QUELMI_LINPHONE_POINTER
};
#pragma GCC diagnostic pop

// Loads the library once; false (with the reason) when it or a function is missing.
bool Load(std::string* error);
// Reports whether an earlier Load succeeded; it loads nothing itself.
bool Loaded();
// The functions; only valid after a successful Load.
const Table& Functions();
// bctbx_log, which the library's header defines inline over bctbx_logv.
void Log(const char* domain, BctbxLogLevel level, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

}  // namespace LinphoneApi

// Outside LinphoneApi.cpp, each listed name calls through its pointer.
#ifndef QUELMI_LINPHONE_API_IMPLEMENTATION
#define bctbx_add_log_handler (LinphoneApi::Functions().bctbx_add_log_handler)
// A call such as bctbx_create_log_handler(Write, nullptr, nullptr) becomes
// (LinphoneApi::Functions().bctbx_create_log_handler)(Write, nullptr, nullptr); the parentheses
// keep the table member a single callee. Every member is null before a successful Load, so engine
// calls must follow one. Any header that declares one of these names has to be included before
// this point, or its declaration would be rewritten too.
#define bctbx_create_log_handler (LinphoneApi::Functions().bctbx_create_log_handler)
#define bctbx_list_append (LinphoneApi::Functions().bctbx_list_append)
#define bctbx_list_free (LinphoneApi::Functions().bctbx_list_free)
#define bctbx_list_free_with_data (LinphoneApi::Functions().bctbx_list_free_with_data)
#define bctbx_list_get_data (LinphoneApi::Functions().bctbx_list_get_data)
#define bctbx_list_next (LinphoneApi::Functions().bctbx_list_next)
// Maps to a function rather than a table member, because the library's header defines bctbx_log
// inline. That function forwards to bctbx_logv and drops the line while nothing is loaded.
// bctbx_logv itself has no macro, since only that function calls it.
#define bctbx_log LinphoneApi::Log
#define bctbx_set_log_handler (LinphoneApi::Functions().bctbx_set_log_handler)
#define bctbx_set_log_level_mask (LinphoneApi::Functions().bctbx_set_log_level_mask)
#define linphone_account_get_error_info (LinphoneApi::Functions().linphone_account_get_error_info)
#define linphone_account_get_state (LinphoneApi::Functions().linphone_account_get_state)
#define linphone_account_params_set_expires (LinphoneApi::Functions().linphone_account_params_set_expires)
// A long name's #define continues on the next line after the backslash; it still expands to the
// one table member.
#define linphone_account_params_set_identity_address \
    (LinphoneApi::Functions().linphone_account_params_set_identity_address)
#define linphone_account_params_set_publish_enabled \
    (LinphoneApi::Functions().linphone_account_params_set_publish_enabled)
#define linphone_account_params_set_register_enabled \
    (LinphoneApi::Functions().linphone_account_params_set_register_enabled)
#define linphone_account_params_set_server_address \
    (LinphoneApi::Functions().linphone_account_params_set_server_address)
#define linphone_account_params_unref (LinphoneApi::Functions().linphone_account_params_unref)
// The macros change only how each function is reached; arguments, results and reference counting
// follow the library's rules.
#define linphone_account_ref (LinphoneApi::Functions().linphone_account_ref)
#define linphone_account_unref (LinphoneApi::Functions().linphone_account_unref)
#define linphone_address_get_display_name (LinphoneApi::Functions().linphone_address_get_display_name)
#define linphone_address_get_domain (LinphoneApi::Functions().linphone_address_get_domain)
#define linphone_address_get_port (LinphoneApi::Functions().linphone_address_get_port)
#define linphone_address_get_username (LinphoneApi::Functions().linphone_address_get_username)
#define linphone_address_set_transport (LinphoneApi::Functions().linphone_address_set_transport)
#define linphone_address_unref (LinphoneApi::Functions().linphone_address_unref)
#define linphone_auth_info_unref (LinphoneApi::Functions().linphone_auth_info_unref)
#define linphone_call_decline (LinphoneApi::Functions().linphone_call_decline)
#define linphone_call_get_dir (LinphoneApi::Functions().linphone_call_get_dir)
#define linphone_call_get_error_info (LinphoneApi::Functions().linphone_call_get_error_info)
#define linphone_call_get_reason (LinphoneApi::Functions().linphone_call_get_reason)
#define linphone_call_get_state (LinphoneApi::Functions().linphone_call_get_state)
#define linphone_call_params_enable_video (LinphoneApi::Functions().linphone_call_params_enable_video)
#define linphone_call_params_unref (LinphoneApi::Functions().linphone_call_params_unref)
#define linphone_call_ref (LinphoneApi::Functions().linphone_call_ref)
#define linphone_call_terminate (LinphoneApi::Functions().linphone_call_terminate)
#define linphone_call_unref (LinphoneApi::Functions().linphone_call_unref)
#define linphone_config_set_int (LinphoneApi::Functions().linphone_config_set_int)
#define linphone_config_set_string (LinphoneApi::Functions().linphone_config_set_string)
#define linphone_config_unref (LinphoneApi::Functions().linphone_config_unref)
#define linphone_core_add_account (LinphoneApi::Functions().linphone_core_add_account)
#define linphone_core_add_auth_info (LinphoneApi::Functions().linphone_core_add_auth_info)
#define linphone_core_add_callbacks (LinphoneApi::Functions().linphone_core_add_callbacks)
#define linphone_core_cbs_get_user_data (LinphoneApi::Functions().linphone_core_cbs_get_user_data)
#define linphone_core_cbs_set_account_registration_state_changed \
    (LinphoneApi::Functions().linphone_core_cbs_set_account_registration_state_changed)
#define linphone_core_cbs_set_call_state_changed \
    (LinphoneApi::Functions().linphone_core_cbs_set_call_state_changed)
#define linphone_core_cbs_set_user_data (LinphoneApi::Functions().linphone_core_cbs_set_user_data)
#define linphone_core_cbs_unref (LinphoneApi::Functions().linphone_core_cbs_unref)
#define linphone_core_clear_all_auth_info (LinphoneApi::Functions().linphone_core_clear_all_auth_info)
#define linphone_core_clear_call_logs (LinphoneApi::Functions().linphone_core_clear_call_logs)
#define linphone_core_create_account (LinphoneApi::Functions().linphone_core_create_account)
#define linphone_core_create_account_params (LinphoneApi::Functions().linphone_core_create_account_params)
#define linphone_core_create_call_params (LinphoneApi::Functions().linphone_core_create_call_params)
#define linphone_core_create_nat_policy (LinphoneApi::Functions().linphone_core_create_nat_policy)
#define linphone_core_enable_auto_send_ringing \
    (LinphoneApi::Functions().linphone_core_enable_auto_send_ringing)
#define linphone_core_enable_friend_list_subscription \
    (LinphoneApi::Functions().linphone_core_enable_friend_list_subscription)
#define linphone_core_enable_ipv6 (LinphoneApi::Functions().linphone_core_enable_ipv6)
#define linphone_core_enable_video_capture (LinphoneApi::Functions().linphone_core_enable_video_capture)
#define linphone_core_enable_video_display (LinphoneApi::Functions().linphone_core_enable_video_display)
#define linphone_core_get_audio_payload_types (LinphoneApi::Functions().linphone_core_get_audio_payload_types)
#define linphone_core_get_current_callbacks (LinphoneApi::Functions().linphone_core_get_current_callbacks)
#define linphone_core_get_default_account (LinphoneApi::Functions().linphone_core_get_default_account)
#define linphone_core_get_default_input_audio_device \
    (LinphoneApi::Functions().linphone_core_get_default_input_audio_device)
#define linphone_core_get_default_output_audio_device \
    (LinphoneApi::Functions().linphone_core_get_default_output_audio_device)
#define linphone_core_get_global_state (LinphoneApi::Functions().linphone_core_get_global_state)
// Returns the engine's media factory, the type G729Encoder::Install takes.
#define linphone_core_get_ms_factory (LinphoneApi::Functions().linphone_core_get_ms_factory)
#define linphone_core_get_transports_used (LinphoneApi::Functions().linphone_core_get_transports_used)
#define linphone_core_invite_address_with_params \
    (LinphoneApi::Functions().linphone_core_invite_address_with_params)
#define linphone_core_iterate (LinphoneApi::Functions().linphone_core_iterate)
#define linphone_core_play_dtmf (LinphoneApi::Functions().linphone_core_play_dtmf)
#define linphone_core_remove_account (LinphoneApi::Functions().linphone_core_remove_account)
#define linphone_core_remove_callbacks (LinphoneApi::Functions().linphone_core_remove_callbacks)
#define linphone_core_set_audio_payload_types (LinphoneApi::Functions().linphone_core_set_audio_payload_types)
#define linphone_core_set_audio_port (LinphoneApi::Functions().linphone_core_set_audio_port)
#define linphone_core_set_auto_iterate_enabled \
    (LinphoneApi::Functions().linphone_core_set_auto_iterate_enabled)
#define linphone_core_set_default_account (LinphoneApi::Functions().linphone_core_set_default_account)
#define linphone_core_set_log_handler (LinphoneApi::Functions().linphone_core_set_log_handler)
#define linphone_core_set_max_calls (LinphoneApi::Functions().linphone_core_set_max_calls)
#define linphone_core_set_media_encryption (LinphoneApi::Functions().linphone_core_set_media_encryption)
#define linphone_core_set_media_encryption_mandatory \
    (LinphoneApi::Functions().linphone_core_set_media_encryption_mandatory)
#define linphone_core_set_mic_gain_db (LinphoneApi::Functions().linphone_core_set_mic_gain_db)
#define linphone_core_set_nat_policy (LinphoneApi::Functions().linphone_core_set_nat_policy)
#define linphone_core_set_play_file (LinphoneApi::Functions().linphone_core_set_play_file)
#define linphone_core_set_playback_gain_db (LinphoneApi::Functions().linphone_core_set_playback_gain_db)
#define linphone_core_set_record_file (LinphoneApi::Functions().linphone_core_set_record_file)
#define linphone_core_set_ring (LinphoneApi::Functions().linphone_core_set_ring)
#define linphone_core_set_ringback (LinphoneApi::Functions().linphone_core_set_ringback)
#define linphone_core_set_transports (LinphoneApi::Functions().linphone_core_set_transports)
#define linphone_core_set_use_files (LinphoneApi::Functions().linphone_core_set_use_files)
#define linphone_core_set_video_activation_policy \
    (LinphoneApi::Functions().linphone_core_set_video_activation_policy)
#define linphone_core_start (LinphoneApi::Functions().linphone_core_start)
#define linphone_core_stop (LinphoneApi::Functions().linphone_core_stop)
#define linphone_core_unref (LinphoneApi::Functions().linphone_core_unref)
#define linphone_error_info_get_phrase (LinphoneApi::Functions().linphone_error_info_get_phrase)
#define linphone_error_info_get_protocol_code (LinphoneApi::Functions().linphone_error_info_get_protocol_code)
#define linphone_factory_create_address (LinphoneApi::Functions().linphone_factory_create_address)
#define linphone_factory_create_auth_info_2 (LinphoneApi::Functions().linphone_factory_create_auth_info_2)
#define linphone_factory_create_config (LinphoneApi::Functions().linphone_factory_create_config)
#define linphone_factory_create_core_cbs (LinphoneApi::Functions().linphone_factory_create_core_cbs)
#define linphone_factory_create_core_with_config_3 \
    (LinphoneApi::Functions().linphone_factory_create_core_with_config_3)
#define linphone_factory_create_transports (LinphoneApi::Functions().linphone_factory_create_transports)
#define linphone_factory_create_video_activation_policy \
    (LinphoneApi::Functions().linphone_factory_create_video_activation_policy)
#define linphone_factory_get (LinphoneApi::Functions().linphone_factory_get)
#define linphone_factory_set_config_dir (LinphoneApi::Functions().linphone_factory_set_config_dir)
#define linphone_factory_set_data_dir (LinphoneApi::Functions().linphone_factory_set_data_dir)
#define linphone_factory_set_msplugins_dir (LinphoneApi::Functions().linphone_factory_set_msplugins_dir)
#define linphone_logging_service_get (LinphoneApi::Functions().linphone_logging_service_get)
#define linphone_logging_service_set_log_level_mask \
    (LinphoneApi::Functions().linphone_logging_service_set_log_level_mask)
#define linphone_nat_policy_enable_ice (LinphoneApi::Functions().linphone_nat_policy_enable_ice)
#define linphone_nat_policy_enable_stun (LinphoneApi::Functions().linphone_nat_policy_enable_stun)
#define linphone_nat_policy_enable_turn (LinphoneApi::Functions().linphone_nat_policy_enable_turn)
#define linphone_nat_policy_enable_upnp (LinphoneApi::Functions().linphone_nat_policy_enable_upnp)
#define linphone_nat_policy_unref (LinphoneApi::Functions().linphone_nat_policy_unref)
#define linphone_payload_type_enable (LinphoneApi::Functions().linphone_payload_type_enable)
#define linphone_payload_type_get_clock_rate (LinphoneApi::Functions().linphone_payload_type_get_clock_rate)
#define linphone_payload_type_get_mime_type (LinphoneApi::Functions().linphone_payload_type_get_mime_type)
#define linphone_payload_type_set_recv_fmtp (LinphoneApi::Functions().linphone_payload_type_set_recv_fmtp)
#define linphone_payload_type_set_send_fmtp (LinphoneApi::Functions().linphone_payload_type_set_send_fmtp)
#define linphone_payload_type_unref (LinphoneApi::Functions().linphone_payload_type_unref)
#define linphone_reason_to_error_code (LinphoneApi::Functions().linphone_reason_to_error_code)
#define linphone_transports_get_udp_port (LinphoneApi::Functions().linphone_transports_get_udp_port)
#define linphone_transports_set_dtls_port (LinphoneApi::Functions().linphone_transports_set_dtls_port)
#define linphone_transports_set_tcp_port (LinphoneApi::Functions().linphone_transports_set_tcp_port)
#define linphone_transports_set_tls_port (LinphoneApi::Functions().linphone_transports_set_tls_port)
#define linphone_transports_set_udp_port (LinphoneApi::Functions().linphone_transports_set_udp_port)
#define linphone_transports_unref (LinphoneApi::Functions().linphone_transports_unref)
#define linphone_video_activation_policy_set_automatically_accept \
    (LinphoneApi::Functions().linphone_video_activation_policy_set_automatically_accept)
#define linphone_video_activation_policy_set_automatically_initiate \
    (LinphoneApi::Functions().linphone_video_activation_policy_set_automatically_initiate)
#define linphone_video_activation_policy_unref \
    (LinphoneApi::Functions().linphone_video_activation_policy_unref)
// These two match the pointer types in G729Encoder::FactoryCalls, so they can fill its two fields.
#define ms_factory_lookup_filter_by_name (LinphoneApi::Functions().ms_factory_lookup_filter_by_name)
#define ms_factory_register_filter (LinphoneApi::Functions().ms_factory_register_filter)
// The names from here down are not in alphabetical order; the order of the macros has no effect.
#define linphone_call_get_audio_stats (LinphoneApi::Functions().linphone_call_get_audio_stats)
#define linphone_call_get_current_quality (LinphoneApi::Functions().linphone_call_get_current_quality)
#define linphone_call_stats_get_local_loss_rate \
    (LinphoneApi::Functions().linphone_call_stats_get_local_loss_rate)
#define linphone_call_stats_get_receiver_loss_rate \
    (LinphoneApi::Functions().linphone_call_stats_get_receiver_loss_rate)
#define linphone_call_stats_unref (LinphoneApi::Functions().linphone_call_stats_unref)
#define linphone_core_refresh_registers (LinphoneApi::Functions().linphone_core_refresh_registers)
#define linphone_core_set_network_reachable (LinphoneApi::Functions().linphone_core_set_network_reachable)
#define linphone_account_get_params (LinphoneApi::Functions().linphone_account_get_params)
#define linphone_account_params_clone (LinphoneApi::Functions().linphone_account_params_clone)
#define linphone_account_set_params (LinphoneApi::Functions().linphone_account_set_params)
#define linphone_core_disable_chat (LinphoneApi::Functions().linphone_core_disable_chat)
#define linphone_core_get_config (LinphoneApi::Functions().linphone_core_get_config)
#endif
