#pragma once

#include <QPoint>

class QMouseEvent;
class QWidget;

// Moves a frameless top-level window while the left button drags its surface.
// The window forwards its three mouse events. Where the window system lets the
// program place its windows (X11), the window follows the pointer by moving
// itself; where it does not (Wayland), a press hands the move to the compositor.
class WindowDrag {
public:
    // Starts a drag on a left-button press; true when it did.
    bool Press(QWidget* window, const QMouseEvent* event);
    // Follows the pointer while a drag runs with the left button held; true when it moved the window.
    bool Move(QWidget* window, const QMouseEvent* event);
    void Release() { dragging_ = false; }

    // True when the window system places windows itself and ignores a program's
    // move() of a top-level window (Wayland).
    static bool CompositorPlacesWindows();

private:
    bool dragging_ = false;
    QPoint offset_;
};
