#pragma once

#include <condition_variable>
#include <mutex>
#include <string>

// The sandbox's silent mode: while it is on, every request to the service and
// to the location service is accepted and then held without an answer, as a
// service that has stopped answering would. Switching it off lets the held
// requests go on and be answered normally. Control requests (/sandbox/...) are
// never held.
class SilentMode {
public:
    void Set(bool on);
    bool On() const;
    // Requests being held right now.
    int Held() const;
    // Called first for every request: returns at once unless silent, else when
    // silent mode is switched off or the sandbox stops.
    void Hold(const std::string& what);
    // Releases every held request for good (the sandbox is stopping).
    void Stop();

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool on_ = false;
    bool stopping_ = false;
    int held_ = 0;
};
