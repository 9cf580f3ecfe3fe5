/*
 * Queues DTMF digits and plays them one at a time through the sink, paced by a single-shot timer
 * whose period covers one tone plus the gap after it.
 */
#include "telephony/ToneGenerator.h"

#include <algorithm>
#include <utility>

ToneGenerator::ToneGenerator(Sink sink, QObject* parent) : QObject(parent), sink_(std::move(sink)) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { PlayNext(); });
}

bool ToneGenerator::IsDtmfDigit(char c) {
    return (c >= '0' && c <= '9') || c == '*' || c == '#' || (c >= 'A' && c <= 'D');
}

void ToneGenerator::PlayDigits(std::string_view digits) {
    // Only the first 16 characters are looked at, and digits arriving while 32 wait are dropped.
    // For example, 20 digits give 16 tones.
    digits = digits.substr(0, std::min<size_t>(digits.size(), kMaxDigitsPerRequest));
    for (char c : digits) {
        if (IsDtmfDigit(c) && queue_.size() < static_cast<size_t>(kMaxQueued)) queue_.push_back(c);
    }
    // A tone starts at once only when idle; otherwise the running timer's timeout plays the queued
    // digits in turn.
    if (!timer_.isActive()) PlayNext();
}

void ToneGenerator::Stop() {
    queue_.clear();
    // A tone already handed to the sink keeps sounding; only the queued ones go.
    timer_.stop();
}

void ToneGenerator::PlayNext() {
    if (queue_.empty()) return;
    char digit = queue_.front();
    queue_.pop_front();
    // The timer runs 170 ms (120 on plus 50 off), so the next tone follows this one's gap. When
    // the queue is empty at that timeout, the timer stays stopped and IsPlaying turns false.
    timer_.start(kOnMs + kOffMs);
    if (sink_) sink_(digit, kOnMs);
}
