/*
 * Writes each log line and a newline to standard output under one static mutex, flushing after
 * every line.
 */
#include "SandboxLog.h"

#include <cstdio>
#include <mutex>

void SandboxLog(const std::string& line) {
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
