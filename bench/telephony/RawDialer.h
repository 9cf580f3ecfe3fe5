#pragma once

#include <chrono>
#include <string>

// The benchmark's baseline: a minimal dialer written directly on liblinphone's C
// API, with no wrapper and no event loop of its own: the engine is iterated in a
// plain loop on a fixed 5 ms deadline (the loop sleeps until the next deadline),
// as the wrapper's precise timer ticks it. Media as the wrapper has it (G729 without annex B, then
// PCMU), bound to loopback; it plays `playFile` instead of using a sound card, or the sound card
// when `playFile` is empty.
class RawDialer {
public:
    using Clock = std::chrono::steady_clock;

    RawDialer(const std::string& workDir, const std::string& playFile);
    ~RawDialer();

    RawDialer(const RawDialer&) = delete;
    RawDialer& operator=(const RawDialer&) = delete;

    // Registers and waits (at most `timeoutMs`) for the registrar's answer.
    bool Register(const std::string& user, const std::string& password, const std::string& server,
                  int timeoutMs);

    // Places a call; then Wait... until it rings, is answered or ends.
    bool Call(const std::string& uri);
    bool WaitForRinging(int timeoutMs) {
        return Run([this] { return ringing_ || ended_; }, timeoutMs) && ringing_;
    }
    bool WaitForAnswer(int timeoutMs) {
        return Run([this] { return answered_ || ended_; }, timeoutMs) && answered_;
    }
    void Hangup();
    bool WaitForEnd(int timeoutMs) {
        return Run([this] { return released_; }, timeoutMs);
    }

    // When the last call was placed, rang (180) and was answered (200).
    Clock::time_point placedAt() const { return placedAt_; }
    Clock::time_point ringingAt() const { return ringingAt_; }
    Clock::time_point answeredAt() const { return answeredAt_; }

    // Keeps the engine going for `ms`.
    void RunFor(int ms);

private:
    friend struct RawDialerCallbacks;
    template <typename Done>
    bool Run(Done done, int timeoutMs) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (Clock::now() >= deadline) return false;
            Iterate();
        }
        return true;
    }
    void Iterate();

    void* core_ = nullptr;
    void* call_ = nullptr;
    bool registered_ = false;
    bool registrationDone_ = false;
    bool ringing_ = false;
    bool answered_ = false;
    bool ended_ = false;
    bool released_ = false;
    Clock::time_point placedAt_{};
    Clock::time_point ringingAt_{};
    Clock::time_point answeredAt_{};
    Clock::time_point nextTick_{};
};
