#pragma once

#include <cstddef>
#include <string>

// The engine's log "pjsua.log": every line the engine (liblinphone, belle-sip,
// mediastreamer, oRTP) writes at any level, plus the wrapper's own reports. When
// the file passes `rotateBytes` it is renamed "pjsua.log.1" (replacing an older
// one) and a new file starts, so a long run keeps at most about twice that on disk.
// Digest responses (MaskCredentials) and numbers in addresses (MaskNumbers) are masked. Nothing is written to
// the console. The engine's logging is process-wide: the last Configure decides the folder.
namespace EngineLog {

constexpr char kFileName[] = "pjsua.log";

// `message` with the value of every Authorization and Proxy-Authorization header
// line, and every digest response="..." elsewhere, replaced by "<masked>": a
// digest response lets anyone who reads the log guess the password offline.
std::string MaskCredentials(const std::string& message);

// `message` with the user part of every SIP or telephone address that holds a
// digit (a dialled number, the account's number) replaced by "<number>": the log
// is no second call history, and clearing the history leaves no number behind.
std::string MaskNumbers(const std::string& message);

void Configure(const std::string& dir, std::size_t rotateBytes);

// Writes out what is still buffered. Warnings and errors are written at once; the
// rest waits for this, which the engine wrapper calls after every engine tick.
void Flush();

// Silences the console again: creating and starting the engine put it back.
void SilenceConsole();

}  // namespace EngineLog
