/*
 * A slider that paints no background of its own, so the parent's pixels show behind it.
 */
#include "controls/MySliderControl.h"

CMySliderControl::CMySliderControl(Qt::Orientation orientation, QWidget* parent)
    : QSlider(orientation, parent) {
    setAutoFillBackground(false);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}
