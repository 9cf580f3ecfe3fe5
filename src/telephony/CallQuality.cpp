#include "telephony/CallQuality.h"

#include <cmath>
#include <cstdio>

void CallQualityWatch::Feed(const CallQualitySample& sample) {
    if (!(sample.rating >= 0.0f)) {
        // No figure (or a broken one): nothing to show and no run to extend.
        rating_ = -1.0f;
        poorRun_ = 0;
        goodRun_ = 0;
        return;
    }
    rating_ = sample.rating > 5.0f ? 5.0f : sample.rating;
    if (rating_ < kPoorBelow) {
        // The notice quotes the loss of the latest poor reading.
        loss_ = sample.lossPercent >= 0.0f ? sample.lossPercent : -1.0f;
        goodRun_ = 0;
        if (++poorRun_ >= kPoorReadings) poor_ = true;
    } else {
        poorRun_ = 0;
        if (++goodRun_ >= kGoodReadings) poor_ = false;
    }
}

void CallQualityWatch::Reset() {
    *this = CallQualityWatch();
}

int CallQualityWatch::Bars() const {
    if (!HasRating()) return 0;
    const int bars = static_cast<int>(std::lround(rating_));
    return bars < 0 ? 0 : (bars > 5 ? 5 : bars);
}

std::string CallQualityWatch::NoticeText() const {
    if (!poor_) return std::string();
    std::string text = "网络较差";
    if (loss_ >= 0.0f) {
        char figure[32];
        std::snprintf(figure, sizeof figure, "%.0f%%", static_cast<double>(loss_));
        text += "（丢包 " + std::string(figure) + "）";
    }
    return text;
}
