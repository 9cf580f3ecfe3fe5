#pragma once

#include <cstddef>
#include <string>

// The engine's log "pjsua.log": every line the engine (liblinphone, belle-sip,
// mediastreamer, oRTP) writes at any level, plus the wrapper's own reports. When
// the file passes `rotateBytes` it is renamed "pjsua.log.1" (replacing an older
// one) and a new file starts, so a long run keeps at most about twice that on disk.
// Nothing is written to the console. The engine's logging is process-wide: the
// last Configure decides the folder.
namespace EngineLog {

constexpr char kFileName[] = "pjsua.log";

void Configure(const std::string& dir, std::size_t rotateBytes);

// Writes out what is still buffered. Warnings and errors are written at once; the
// rest waits for this, which the engine wrapper calls after every engine tick.
void Flush();

// Silences the console again: creating and starting the engine put it back.
void SilenceConsole();

}  // namespace EngineLog
