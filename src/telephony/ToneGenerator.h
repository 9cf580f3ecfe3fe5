#pragma once

#include <QObject>
#include <QTimer>
#include <cstddef>
#include <deque>
#include <functional>
#include <string_view>

// The dial pad's key-tone player: plays DTMF tones one after the other, each
// 120 ms on and 50 ms off, through a sink that sounds one tone locally.
class ToneGenerator : public QObject {
public:
    static constexpr int kMaxDigitsPerRequest = 16;  // characters looked at per request
    static constexpr int kMaxQueued = 32;            // tones waiting at most
    static constexpr int kOnMs = 120;
    static constexpr int kOffMs = 50;

    // Sounds `digit` for `onMs` milliseconds.
    using Sink = std::function<void(char digit, int onMs)>;

    explicit ToneGenerator(Sink sink, QObject* parent = nullptr);

    // Queues a tone for each of the first 16 characters that is a DTMF digit
    // (0-9, *, #, A-D); other characters are skipped. The first tone starts at once
    // when nothing is playing.
    void PlayDigits(std::string_view digits);

    // Drops the tones that have not started yet.
    void Stop();

    bool IsPlaying() const { return timer_.isActive(); }
    // Tones queued behind the one playing.
    std::size_t Pending() const { return queue_.size(); }

    static bool IsDtmfDigit(char c);

private:
    void PlayNext();

    Sink sink_;
    std::deque<char> queue_;
    QTimer timer_;
};
