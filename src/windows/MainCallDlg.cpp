#include "MainCallDlg.h"

#include <QKeyEvent>
#include <QPainter>

#include "Skin.h"

CMainCallDlg::CMainCallDlg(QWidget* parent) : QWidget(parent) {}

void CMainCallDlg::SetLeft(QWidget* left) {
    left_ = left;
    if (left != nullptr) left->setParent(this);
    Layout();
}

void CMainCallDlg::SetRight(QWidget* right) {
    right_ = right;
    if (right != nullptr) right->setParent(this);
    Layout();
}

void CMainCallDlg::Layout() {
    const int half = width() / 2;
    if (left_) left_->setGeometry(0, 0, half, height());
    if (right_) right_->setGeometry(half + 1, 0, width() - half - 1, height());
}

void CMainCallDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Skin::Purple());
}

void CMainCallDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout();
}

void CMainCallDlg::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            event->accept();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}
