#pragma once

#include <QPoint>

class QMouseEvent;
class QWidget;

// Moves a frameless top-level window while the left button drags its surface.
// The window forwards its three mouse events.
class WindowDrag {
public:
    // Starts a drag on a left-button press; true when it did.
    bool Press(QWidget* window, const QMouseEvent* event);
    // Follows the pointer while a drag runs with the left button held; true when it moved the window.
    bool Move(QWidget* window, const QMouseEvent* event);
    void Release() { dragging_ = false; }

private:
    bool dragging_ = false;
    QPoint offset_;
};
