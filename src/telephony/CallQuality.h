#pragma once

#include <string>

// One reading of the running call's quality, taken about once a second.
struct CallQualitySample {
    // The engine's live rating, 0 (unusable) to 5 (very good); negative when the
    // engine has no figure (no audio stream yet, no report received).
    float rating = -1.0f;
    // Packets lost on the worse of the two directions, in percent; negative when
    // unknown.
    float lossPercent = -1.0f;
};

// Turns the call's quality readings into what the in-call window shows: a rating
// for the indicator (none while the engine has no figure) and a notice once the
// call has stayed poor for a few readings in a row. One short dip raises no
// notice, and the notice goes only after the call has stayed good again.
class CallQualityWatch {
public:
    static constexpr float kPoorBelow = 3.0f;  // the engine calls 2–3 poor, below 2 very poor
    static constexpr int kPoorReadings = 5;    // readings in a row before the notice
    static constexpr int kGoodReadings = 3;    // good readings in a row before it goes

    void Feed(const CallQualitySample& sample);
    void Reset();

    // The latest rating, negative when there is none to show.
    float Rating() const { return rating_; }
    bool HasRating() const { return rating_ >= 0.0f; }
    // Lit bars of five for the latest rating (0 when there is none).
    int Bars() const;
    bool Poor() const { return poor_; }
    // The notice while Poor(): "网络较差" with the latest loss figure when known.
    std::string NoticeText() const;

private:
    float rating_ = -1.0f;
    float loss_ = -1.0f;
    int poorRun_ = 0;
    int goodRun_ = 0;
    bool poor_ = false;
};
