#include "controls/WindowDrag.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

bool WindowDrag::CompositorPlacesWindows() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

bool WindowDrag::Press(QWidget* window, const QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return false;
    if (CompositorPlacesWindows()) {
        // The compositor moves the window until the button comes up; it sends the
        // release to itself, so no drag runs here.
        QWindow* handle = window->window()->windowHandle();
        if (handle != nullptr && handle->startSystemMove()) return true;
    }
    dragging_ = true;
    offset_ = event->globalPosition().toPoint() - window->frameGeometry().topLeft();
    return true;
}

bool WindowDrag::Move(QWidget* window, const QMouseEvent* event) {
    if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return false;
    window->move(event->globalPosition().toPoint() - offset_);
    return true;
}
