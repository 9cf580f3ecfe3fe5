/*
 * Implements window placement through Qt's window handles: opening a window over its parent,
 * raising a window with an activation token, and fitting a saved position back onto the screens.
 * Wayland is detected through WindowDrag, and on Wayland these functions skip every move().
 */
#include "controls/WindowPlace.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "controls/WindowDrag.h"

namespace WindowPlace {

void OpenOverParent(QWidget* window) {
    QWidget* parent = window->parentWidget() != nullptr ? window->parentWidget()->window() : nullptr;
    if (parent != nullptr) {
        // Without this, windowHandle() could still be null and the transient link would be
        // skipped.
        window->winId();  // the native window exists from here on
        if (QWindow* handle = window->windowHandle()) handle->setTransientParent(parent->windowHandle());
    }
    if (WindowDrag::CompositorPlacesWindows()) return;
    QRect area;
    // A hidden parent's geometry says nothing about where the parent will show, so the primary
    // screen's free area is used instead.
    if (parent != nullptr && parent->isVisible()) {
        area = parent->frameGeometry();
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    // Centred by the window's current size, so the window should have its final size before this
    // call.
    if (area.isValid()) window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
}

void BringToFront(QWidget* window, const QString& activationToken) {
    // showNormal() shows a hidden window and also restores a minimised or maximised one.
    window->showNormal();
    window->raise();
    // Qt's Wayland platform hands the token in this variable to the compositor
    // with the request to activate, and removes it.
    if (WindowDrag::CompositorPlacesWindows() && !activationToken.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
    window->activateWindow();
}

QPoint Clamp(const QPoint& saved, const QSize& size, const QList<QRect>& screens) {
    if (screens.isEmpty()) return saved;
    const QRect wanted(saved, size);
    // When no screen overlaps the window, every area is 0, and that beats the starting -1 only on
    // the first screen, so the first screen is chosen.
    const QRect* best = &screens.front();
    qint64 bestArea = -1;
    for (const QRect& screen : screens) {
        if (screen.contains(wanted)) return saved;
        const QRect shared = screen.intersected(wanted);
        const qint64 area = shared.isEmpty() ? 0 : qint64(shared.width()) * shared.height();
        if (area > bestArea) {
            bestArea = area;
            best = &screen;
        }
    }
    const QRect& s = *best;
    // Right and bottom edges are inclusive, hence the +1. The max is applied last, so a window
    // larger than the screen is pinned to the screen's left and top edges. E.g. on a 1920x1080
    // screen, an 800x600 window saved at (1500,900) is moved to (1120,480).
    const int x = std::max(s.left(), std::min(saved.x(), s.right() + 1 - size.width()));
    const int y = std::max(s.top(), std::min(saved.y(), s.bottom() + 1 - size.height()));
    return QPoint(x, y);
}

std::optional<QPoint> Parse(const QString& text) {
    // Each coordinate is an optional minus sign and 1 to 6 digits, so toInt cannot overflow. Only
    // the ends are trimmed: " -20,35 " parses but "-20, 35" does not.
    static const QRegularExpression pattern(QStringLiteral("^(-?\\d{1,6}),(-?\\d{1,6})$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch()) return std::nullopt;
    return QPoint(match.captured(1).toInt(), match.captured(2).toInt());
}

QString Text(const QPoint& point) {
    return QStringLiteral("%1,%2").arg(point.x()).arg(point.y());
}

}  // namespace WindowPlace
