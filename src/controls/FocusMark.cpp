/*
 * Draws the keyboard focus frame and lets Enter click buttons; a window opts out of the Enter
 * handling through a dynamic property that LeaveEnterToWindow sets and ClickOnEnter reads.
 */
#include "controls/FocusMark.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPainter>
#include <QPen>

namespace FocusMark {

bool Shown(const QWidget* widget) {
    // Qt sets this window attribute when the focus is moved by the keyboard.
    return widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void Draw(QPainter& painter, const QWidget* widget, const QRect& area) {
    if (!Shown(widget)) return;
    const QRect r = area.adjusted(1, 1, -2, -2);
    // A 4 px wide area insets to 1 px and draws nothing.
    if (r.width() < 2 || r.height() < 2) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255), 1, Qt::SolidLine));
    painter.drawRect(r);
    // Black dots over the solid white line leave white in the gaps.
    painter.setPen(QPen(QColor(0, 0, 0), 1, Qt::DotLine));
    painter.drawRect(r);
    painter.restore();
}

namespace {
constexpr char kWindowTakesEnter[] = "quelmiWindowTakesEnter";
}  // namespace

void LeaveEnterToWindow(QWidget* window) {
    window->setProperty(kWindowTakesEnter, true);
}

bool ClickOnEnter(QAbstractButton* button, QKeyEvent* event) {
    if (button->window()->property(kWindowTakesEnter).toBool()) return false;
    // The keypad modifier is ignored so keypad Enter counts; auto-repeat, any other modifier or a
    // disabled button leaves the key to the caller.
    if ((event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) || event->isAutoRepeat() ||
        (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || !button->isEnabled())
        return false;
    event->accept();
    button->animateClick();
    return true;
}

}  // namespace FocusMark
