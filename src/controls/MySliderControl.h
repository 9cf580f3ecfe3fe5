#pragma once

#include <QSlider>

// CMySliderControl: a standard slider whose background is the parent's pixels
// (nothing is painted behind the groove and the handle, which the platform
// style draws). Notifications are QSlider's: valueChanged(), sliderReleased().
class CMySliderControl : public QSlider {
    Q_OBJECT
public:
    explicit CMySliderControl(Qt::Orientation orientation = Qt::Vertical, QWidget* parent = nullptr);
};
