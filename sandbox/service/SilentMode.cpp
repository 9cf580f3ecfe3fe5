/*
 * Holds request threads on a condition variable while silent mode is on. Set and Stop change the
 * shared flags under one mutex and then wake every waiter. Hold counts its waiters in held_.
 */
#include "SilentMode.h"

#include "SandboxLog.h"

void SilentMode::Set(bool on) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        on_ = on;
    }
    changed_.notify_all();
    SandboxLog(on ? "silent: on" : "silent: off");
}

bool SilentMode::On() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return on_;
}

int SilentMode::Held() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_;
}

void SilentMode::Hold(const std::string& what) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!on_ || stopping_) return;
    ++held_;
    // No leading slash: the held request is not yet one of the request lines.
    SandboxLog("silent: holding " + what);
    // The predicate is rechecked after every wakeup. Once Stop has set stopping_, no later Hold
    // blocks.
    changed_.wait(lock, [this] { return !on_ || stopping_; });
    --held_;
}

void SilentMode::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
}
