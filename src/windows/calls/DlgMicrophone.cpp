#include "calls/DlgMicrophone.h"

#include <QPainter>

#include "controls/MySliderControl.h"

CDlgMicrophone::CDlgMicrophone(QWidget* parent)
    : QWidget(parent), slider_(new CMySliderControl(Qt::Vertical, this)) {
    slider_->setRange(0, 100);
    slider_->setInvertedAppearance(true);  // 0 at the top
    slider_->setValue(0);
    // A click on the groove, the wheel and the keys move the slider at once; a
    // drag is reported once, where the thumb is released.
    connect(slider_, &CMySliderControl::valueChanged, this, [this] {
        if (!settingLevel_ && !slider_->isSliderDown()) Report();
    });
    connect(slider_, &CMySliderControl::sliderReleased, this, &CDlgMicrophone::Report);
    resize(60, 150);
}

void CDlgMicrophone::Report() {
    level_ = SliderLevel();
    emit volumeChanged(this, level_);
}

void CDlgMicrophone::SetLevel(int level) {
    level_ = qBound(0, level, 100);
    settingLevel_ = true;
    slider_->setValue(100 - level_);
    settingLevel_ = false;
}

int CDlgMicrophone::SliderLevel() const {
    return 100 - slider_->value();
}

void CDlgMicrophone::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(131, 75, 114));
    painter.fillRect(rect().adjusted(4, 4, -4, -4), Qt::white);
}

void CDlgMicrophone::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    slider_->setGeometry((width() - 24) / 2, 5, 24, height() - 10);
}
