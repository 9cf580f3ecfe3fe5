#pragma once

#include <QWidget>

// The in-call window's quality indicator: five rising bars, as many lit as the
// call's rating (0–5), green when good, orange when fair, red when poor. Hidden
// while there is no rating to show.
class CallQualityIndicator : public QWidget {
    Q_OBJECT
public:
    explicit CallQualityIndicator(QWidget* parent = nullptr);

    // A negative rating hides the indicator.
    void SetRating(float rating, int bars);
    int Bars() const { return bars_; }
    float Rating() const { return rating_; }

    QSize sizeHint() const override { return QSize(30, 18); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    float rating_ = -1.0f;
    int bars_ = 0;
};
