/*
 * Shows a call's quality as five rising bars. SetRating stores the rating and lit-bar count and
 * shows the widget; a negative rating hides it. paintEvent colours the lit bars by the rating.
 */
#include "calls/CallQualityIndicator.h"

#include <QPainter>

#include "telephony/CallQuality.h"

CallQualityIndicator::CallQualityIndicator(QWidget* parent) : QWidget(parent) {
    hide();
}

void CallQualityIndicator::SetRating(float rating, int bars) {
    // A negative rating resets to the constructor's "no rating" state, so Rating() reads -1 again.
    if (rating < 0.0f) {
        rating_ = -1.0f;
        bars_ = 0;
        setToolTip(QString());
        hide();
        return;
    }
    rating_ = rating;
    bars_ = bars;
    setToolTip(QStringLiteral("通话质量：%1 / 5").arg(static_cast<double>(rating), 0, 'f', 1));
    show();
    update();
}

void CallQualityIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    QColor lit(0, 152, 74);
    if (rating_ < CallQualityWatch::kPoorBelow)
        lit = QColor(220, 40, 40);
    else if (rating_ < 4.0f)
        lit = QColor(230, 140, 0);
    const QColor dim(205, 205, 205);
    const int gap = 2;
    // There are four 2-pixel gaps, so a 30-wide widget gives (30-8)/5 = 4 pixels per bar.
    const int barWidth = (width() - gap * 4) / 5;
    for (int i = 0; i < 5; ++i) {
        // At a height of 18, bar 0 is 3 pixels high and bar 4 is 18.
        const int barHeight = height() * (i + 1) / 5;
        const QRect bar(i * (barWidth + gap), height() - barHeight, barWidth, barHeight);
        painter.fillRect(bar, i < bars_ ? lit : dim);
    }
}
