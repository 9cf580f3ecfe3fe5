/*
 * Implements the link control: the font and text setters resize it to its text, and paintEvent
 * picks the colour by whether the mouse is over it.
 */
#include "controls/LinkButton.h"

#include <QKeyEvent>
#include <QPainter>

#include "controls/FocusMark.h"
#include "controls/Skin.h"

CLinkButton::CLinkButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    // The font is set before the text, so the final resize measures the text in the link font.
    SetLinkFont(12);
    SetLinkText(text);
}

void CLinkButton::SetLinkText(const QString& text) {
    setText(text);
    resize(sizeHint());
    update();
}

void CLinkButton::SetLinkColors(const QColor& normal, const QColor& hover) {
    normal_ = normal;
    hover_ = hover;
    update();
}

void CLinkButton::SetLinkFont(int height, int weight, const QString& face) {
    QFont f = Skin::Font(height, weight, face);
    f.setUnderline(true);
    setFont(f);
    resize(sizeHint());
    update();
}

void CLinkButton::SetBkColor(const QColor& colour) {
    background_ = colour;
    update();
}

QColor CLinkButton::CurrentTextColor() const {
    return underMouse() ? hover_ : normal_;
}

QSize CLinkButton::sizeHint() const {
    const QFontMetrics fm(font());
    // Two pixels beyond the text each way, e.g. text 60 px wide in a font 16 px high gives 62 x
    // 18.
    return QSize(fm.horizontalAdvance(text()) + 2, fm.height() + 2);
}

void CLinkButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (background_.isValid()) p.fillRect(rect(), background_);
    p.setPen(CurrentTextColor());
    p.setFont(font());
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    FocusMark::Draw(p, this, rect());
}

void CLinkButton::keyPressEvent(QKeyEvent* event) {
    // Keys that ClickOnEnter does not take go to the normal button handling.
    if (!FocusMark::ClickOnEnter(this, event)) QAbstractButton::keyPressEvent(event);
}

void CLinkButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    // Repaints so the hover colour follows the mouse.
    update();
}

void CLinkButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    update();
}
