#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <optional>

class QWidget;

// Where a program's top-level windows appear. A window with a parent opens over
// it: it is made transient for the parent's window (every window system then
// keeps it above the parent, and compositors that place windows themselves put
// it there), and where the program may place windows (X11) it is centred on the
// parent. Wayland compositors ignore a program's placement, so nothing is moved
// there.
namespace WindowPlace {

// Makes `window` transient for its parent's top-level window and, where the
// program may place windows, centres it over that window (over the primary
// screen's free area when it has no parent). Call before the first show.
void OpenOverParent(QWidget* window);

// Shows `window` (also when hidden or minimised) and asks the window system to
// bring it to the front. `activationToken` is the token a starting process was
// given by the desktop: on Wayland the compositor activates only a window that
// presents one (xdg-activation); empty when there is none.
void BringToFront(QWidget* window, const QString& activationToken);

// The top-left corner at which a window of `size` shows as much of itself as
// possible: `saved` when the window fits there on one of `screens`, else moved
// onto the screen that held most of it (or the first screen when none did) so
// that it lies wholly on that screen where it fits, its top-left corner on it
// where it does not. No screens: `saved` as it is.
QPoint Clamp(const QPoint& saved, const QSize& size, const QList<QRect>& screens);

// "x,y" as written by Text; nothing for anything else.
std::optional<QPoint> Parse(const QString& text);
QString Text(const QPoint& point);

}  // namespace WindowPlace
