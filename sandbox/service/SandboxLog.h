#pragma once

#include <string>

// The sandbox's log: one line per event on standard output, flushed at once so
// that scripts and test fixtures can follow it. Lines from several threads never
// interleave. Simulated SMS messages appear as
//   SMS to <phone>: <text>
void SandboxLog(const std::string& line);
