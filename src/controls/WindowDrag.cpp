#include "controls/WindowDrag.h"

#include <QMouseEvent>
#include <QWidget>

bool WindowDrag::Press(QWidget* window, const QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return false;
    dragging_ = true;
    offset_ = event->globalPosition().toPoint() - window->frameGeometry().topLeft();
    return true;
}

bool WindowDrag::Move(QWidget* window, const QMouseEvent* event) {
    if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return false;
    window->move(event->globalPosition().toPoint() - offset_);
    return true;
}
