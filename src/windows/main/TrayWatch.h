#pragma once

#include <QObject>
#include <QTimer>

// Whether the desktop shows a system tray now, followed while the program runs:
// a StatusNotifierItem host on the session bus (KDE Plasma, GNOME with its tray
// extension, most Wayland panels) or, on X11, a system-tray window (XEmbed). A
// tray may start after the program (a panel started later, a login at session
// start) and may go away; the change is signalled.
//
// Qt decides once per process whether to use the StatusNotifierItem tray, at the
// first question about the tray; no tray icon is made, and Qt is not asked about
// the tray on Wayland, until a host is known to be there.
class TrayWatch : public QObject {
    Q_OBJECT
public:
    explicit TrayWatch(QObject* parent = nullptr, int intervalMs = 1500);

    bool Available() const { return available_; }

    // Looks now: a StatusNotifierItem host on the session bus, else (on X11 only)
    // a system-tray window.
    static bool TrayPresent();

signals:
    void availableChanged(bool available);

private:
    void Check();

    QTimer timer_;
    bool available_ = false;
};
