#pragma once

class QAbstractButton;
class QKeyEvent;
class QPainter;
class QRect;
class QWidget;

// The keyboard focus mark of the skinned controls: a one-pixel dotted frame,
// dark dots on a light line so that it shows on any background, drawn while
// the control has the focus and the focus came from the keyboard (as the
// platform's own controls do: a mouse click on a control shows no mark).
namespace FocusMark {

// True when `widget` has the focus and its window was last focused by the keyboard.
bool Shown(const QWidget* widget);
// Draws the mark around `area` (inset by one pixel) when Shown(widget).
void Draw(QPainter& painter, const QWidget* widget, const QRect& area);
// Enter and Return click a focused button as Space does, unless its window
// takes Enter anywhere as its own default action; true when the key was taken.
bool ClickOnEnter(QAbstractButton* button, QKeyEvent* event);
// Marks `window` as one whose Enter key, anywhere in it, is its default action.
void LeaveEnterToWindow(QWidget* window);

}  // namespace FocusMark
