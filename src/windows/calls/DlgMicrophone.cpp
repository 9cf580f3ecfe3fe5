#include "DlgMicrophone.h"

#include <QPainter>

#include "MySliderControl.h"

CDlgMicrophone::CDlgMicrophone(QWidget* parent)
    : QWidget(parent), slider_(new CMySliderControl(Qt::Vertical, this)) {
    slider_->setRange(0, 100);
    slider_->setInvertedAppearance(true);  // 0 at the top
    slider_->setValue(0);
    connect(slider_, &CMySliderControl::sliderReleased, this, [this] {
        level_ = SliderLevel();
        emit volumeChanged(this, level_);
    });
    resize(60, 150);
}

void CDlgMicrophone::SetLevel(int level) {
    level_ = qBound(0, level, 100);
    slider_->setValue(100 - level_);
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
