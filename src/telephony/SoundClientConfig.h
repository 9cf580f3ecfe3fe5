#pragma once

#include <string>

// The engine's PulseAudio filter (mediastreamer 5.1) drops its last reference to
// a stream at the end of every disconnect without the sound client's lock. When
// that stream still holds audio blocks shared with the server (shared memory, the
// default on a local server), freeing them queues a release message to the
// server from the engine's thread while the client's own thread may be sending:
// the client's event counter breaks and it aborts ("n_enabled_defer_events > 0"
// in mainloop.c), typically just after a hang-up or a key tone. Without shared
// memory there is nothing to release, so the engine's sound client connects
// without it: the user's client configuration first, then "disable-shm".
namespace SoundClientConfig {

constexpr char kFileName[] = "quelmi-pulse-client.conf";

// Writes that configuration into the user's private run-time folder and points
// PULSE_CLIENTCONFIG at it; returns its path. A configuration the user chose
// through PULSE_CLIENTCONFIG is left alone (its path is returned). Empty, with
// the reason in `problem`, when the file cannot be written: the sound client then
// keeps its own configuration.
std::string Use(std::string* problem);

}  // namespace SoundClientConfig
