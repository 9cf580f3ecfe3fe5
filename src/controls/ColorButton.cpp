/*
 * Paints a flat button whose background and text colours come from four-entry arrays indexed by
 * the State that CurrentState() works out at each paint. Each setter writes into those arrays, the
 * border, the font, the icon or the right-hand text, then calls update() so the next paint uses
 * the new value. Entering and leaving the button also repaint, because the hover look depends on
 * underMouse(). Enter and Return go to FocusMark first, which may click the button instead of
 * passing the key on.
 */
#include "controls/ColorButton.h"

#include <QKeyEvent>
#include <QPainter>

#include "controls/FocusMark.h"
#include "controls/Skin.h"

// Delegates to the caption constructor with an empty caption.
CColorButton::CColorButton(QWidget* parent) : CColorButton(QString(), parent) {}

CColorButton::CColorButton(const QString& caption, QWidget* parent) : QAbstractButton(parent) {
    background_[Normal] = QColor(255, 255, 255);
    background_[Hover] = QColor(217, 190, 200);
    background_[Pressed] = QColor(150, 115, 124);
    background_[Disabled] = QColor(237, 235, 238);
    text_[Normal] = QColor(0, 0, 0);
    // Only the normal state differs at first; hover, pressed and disabled share one text colour
    // until set one by one.
    text_[Hover] = text_[Pressed] = text_[Disabled] = QColor(153, 50, 205);
    setText(caption);
    setFont(Skin::Font(12));
    setCursor(Qt::PointingHandCursor);
}

void CColorButton::SetBkColors(const QColor& normal, const QColor& hover, const QColor& pressed,
                               const QColor& border) {
    background_[Normal] = normal;
    background_[Hover] = hover;
    background_[Pressed] = pressed;
    // The disabled background is overwritten on every call whatever the arguments are, unlike the
    // other three.
    background_[Disabled] = QColor(103, 103, 103);
    // An invalid border leaves the current frame as it is, so this form cannot remove a frame;
    // SetBorderColor with an invalid colour does.
    if (border.isValid()) border_ = border;
    update();
}

void CColorButton::SetBkColor(State state, const QColor& colour) {
    background_[state] = colour;
    update();
}

void CColorButton::SetTextColor(const QColor& colour) {
    for (QColor& c : text_) c = colour;
    update();
}

void CColorButton::SetTextColor(State state, const QColor& colour) {
    text_[state] = colour;
    update();
}

void CColorButton::SetBorderColor(const QColor& colour) {
    border_ = colour;
    update();
}

void CColorButton::SetCaptionFont(int height, int weight, const QString& face) {
    setFont(Skin::Font(height, weight, face));
    update();
}

void CColorButton::SetCentered(bool centered) {
    centered_ = centered;
    update();
}

void CColorButton::SetRightText(const QString& text) {
    rightText_ = text;
    update();
}

void CColorButton::SetRightValue(const QString& value) {
    // For example "5" becomes "5    >".
    SetRightText(value + QStringLiteral("    >"));
}

void CColorButton::SetIcon(int resourceId, const QString& type) {
    // Zero or a negative number clears the icon.
    icon_ = resourceId > 0 ? Skin::Picture(resourceId, type) : QImage();
    update();
}

CColorButton::State CColorButton::CurrentState() const {
    // Disabled wins over everything; underMouse() is checked before isDown(), so a press dragged
    // off the button draws Normal.
    if (!isEnabled()) return Disabled;
    if (!underMouse()) return Normal;
    return isDown() ? Pressed : Hover;
}

void CColorButton::paintEvent(QPaintEvent*) {
    const State state = CurrentState();
    QPainter p(this);
    p.fillRect(rect(), background_[state]);
    if (border_.isValid()) {
        p.setPen(border_);
        p.setBrush(Qt::NoBrush);
        // The pen draws one pixel past the rectangle's right and bottom, so shrinking by one keeps
        // the whole frame inside the widget.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    // The icon is centred vertically: in a 40 px high button a 16 px icon goes at y = 12.
    if (!icon_.isNull()) p.drawImage(10, (height() - Skin::Size(icon_).height()) / 2, icon_);
    p.setPen(text_[state]);
    p.setFont(font());
    if (centered_) {
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    } else {
        // With a 16 px wide icon the caption starts at 36; qMax keeps the width from going
        // negative on a narrow button.
        const int left = 20 + Skin::Size(icon_).width();
        p.drawText(QRect(left, 0, qMax(0, width() - left), height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    }
    if (!rightText_.isEmpty()) {
        // Drawn on the same line as the caption, ending 15 px from the right edge.
        p.drawText(QRect(0, 0, qMax(0, width() - 15), height()),
                   Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, rightText_);
    }
    // Drawn last so the mark lies over the background, icon and text.
    FocusMark::Draw(p, this, rect());
}

void CColorButton::keyPressEvent(QKeyEvent* event) {
    if (!FocusMark::ClickOnEnter(this, event)) QAbstractButton::keyPressEvent(event);
}

void CColorButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    update();
}

void CColorButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    update();
}
