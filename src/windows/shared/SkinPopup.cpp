/*
 * Builds the fixed-size, frameless pop-up frame: a title label and an image button whose click
 * rejects the dialog, painted over the skin's banded frame. Mouse presses and moves go first to
 * the WindowDrag member, and only those it does not claim reach QDialog.
 */
#include "shared/SkinPopup.h"

#include <QMouseEvent>
#include <QPainter>

#include "controls/GdipButton.h"
#include "controls/Skin.h"
#include "controls/StaticEx.h"

namespace {
constexpr int kCloseImage = 194;
}  // namespace

CSkinPopup::CSkinPopup(const QString& title, int width, int height, QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(width, height);
    setFont(Skin::Font(13));
    setWindowTitle(title);

    title_ = new CStaticEx(title, this);
    title_->SetTextColor(Qt::white);
    title_->SetTextFont(14);
    title_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    title_->setWordWrap(false);
    title_->setGeometry(10, 3, 200, 24);

    close_ = new CGdipButton(this);
    close_->SetImage(kCloseImage);
    close_->SetToolTipText(QStringLiteral("关闭"));
    // At width - 26, the 24 px button ends 2 px inside the right edge.
    close_->setGeometry(width - 26, 3, 24, 24);
    // Closing goes through reject, so a subclass that overrides reject decides what closing does.
    connect(close_, &QAbstractButton::clicked, this, &QDialog::reject);
}

void CSkinPopup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Skin::PaintBandedFrame(p, rect());
}

void CSkinPopup::mousePressEvent(QMouseEvent* event) {
    if (drag_.Press(this, event)) {
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

void CSkinPopup::mouseMoveEvent(QMouseEvent* event) {
    if (drag_.Move(this, event)) {
        event->accept();
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void CSkinPopup::mouseReleaseEvent(QMouseEvent* event) {
    // Every release ends a drag, whether or not the drag claimed the press, and the release still
    // reaches QDialog.
    drag_.Release();
    QDialog::mouseReleaseEvent(event);
}
