/*
 * Draws a caption-only button whose text colour switches between two colours by underMouse(),
 * repainting on enter and leave so the switch shows; Enter and Return go to FocusMark before the
 * base key handling.
 */
#include "controls/FlatButton.h"

#include <QKeyEvent>
#include <QPainter>

#include "controls/FocusMark.h"
#include "controls/Skin.h"

CFlatButton::CFlatButton(const QString& caption, QWidget* parent) : QAbstractButton(parent) {
    setText(caption);
    setFont(Skin::Font(13));
    setCursor(Qt::PointingHandCursor);
}

void CFlatButton::SetTextColors(const QColor& normal, const QColor& hover) {
    normal_ = normal;
    hover_ = hover;
    update();
}

QColor CFlatButton::CurrentTextColor() const {
    // There is no pressed or disabled colour: a press under the mouse keeps the hover colour, and
    // a disabled button still uses these two.
    return underMouse() ? hover_ : normal_;
}

void CFlatButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(CurrentTextColor());
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    FocusMark::Draw(p, this, rect());
}

void CFlatButton::keyPressEvent(QKeyEvent* event) {
    if (!FocusMark::ClickOnEnter(this, event)) QAbstractButton::keyPressEvent(event);
}

void CFlatButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    update();
}

void CFlatButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    update();
}
