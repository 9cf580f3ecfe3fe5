#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Programs a test rig starts and ends itself (X servers, compositors, buses),
// by process id only.
namespace ChildProcess {

struct Options {
    std::vector<std::string> env;  // "NAME=value" added to the child's environment
    std::string log;               // when set: stdin from /dev/null, stdout and stderr appended here
    int closeInChild = -1;         // a descriptor the child must not keep
};

// Starts `argv` (looked up on PATH). The child ends with this process: the
// kernel sends it SIGTERM should this process die without its clean-up (an
// aborting sanitizer). Returns the child's id, or -1.
pid_t Start(const std::vector<std::string>& argv, const Options& options = {});

// SIGTERM, a bounded wait, then SIGKILL; reaps the child and sets `pid` to -1.
void End(pid_t& pid);

// True when the child has ended (and reaps it).
bool Exited(pid_t pid);

}  // namespace ChildProcess
