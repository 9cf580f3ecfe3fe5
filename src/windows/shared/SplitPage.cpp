/*
 * Lays two children side by side over a purple fill and recomputes their places on every set and
 * every resize.
 */
#include "shared/SplitPage.h"

#include <QKeyEvent>
#include <QPainter>

#include "controls/Skin.h"

SplitPage::SplitPage(QWidget* parent) : QWidget(parent) {}

void SplitPage::SetLeft(QWidget* left) {
    left_ = left;
    if (left != nullptr) left->setParent(this);
    Layout();
}

void SplitPage::SetRight(QWidget* right) {
    right_ = right;
    if (right != nullptr) right->setParent(this);
    Layout();
}

void SplitPage::Layout() {
    // With width 801, half is 400: the left child takes x 0–399, the right starts at 401 with
    // width 400, and column 400 shows the purple as the divider.
    const int half = width() / 2;
    if (left_) left_->setGeometry(0, 0, half, height());
    if (right_) right_->setGeometry(half + 1, 0, width() - half - 1, height());
}

void SplitPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Skin::Purple());
}

void SplitPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout();
}

void SplitPage::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            // Accepting the event keeps these keys from being passed on to the parent.
            event->accept();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}
