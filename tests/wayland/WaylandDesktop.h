#pragma once

#include <sys/types.h>

#include <QJsonObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>

// A headless Wayland desktop for tests: sway with its headless back end (one
// 1280x800 output, no input devices until a test adds a virtual pointer) and a
// private D-Bus session bus, both started and stopped by process id. sway refuses
// to run as root: under root it runs as the user "nobody" in a folder of its own,
// which this process (root) still reaches. Every wait is bounded.
class WaylandDesktop {
public:
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 800;

    WaylandDesktop() = default;
    ~WaylandDesktop();
    WaylandDesktop(const WaylandDesktop&) = delete;
    WaylandDesktop& operator=(const WaylandDesktop&) = delete;

    // Starts sway and the bus. False (with the reason) when a program is missing
    // or does not come up; whatever did start is stopped again.
    bool Start(std::string* why);
    void Stop();

    // The compositor's socket (an absolute path, for WAYLAND_DISPLAY) and the bus.
    const QString& Display() const { return display_; }
    const QString& BusAddress() const { return bus_; }

    // A window as the compositor shows it (by its owner's process id and title).
    struct View {
        QRect rect;  // on the output
        bool floating = false;
        bool focused = false;
    };
    std::optional<View> Find(qint64 pid, const QString& title) const;

    // Drags with the left button from `from` to `to` through a virtual pointer,
    // keeping this process's event loop running meanwhile.
    bool Drag(const QPoint& from, const QPoint& to) const;
    // An activation token as a launcher gets one; empty on failure.
    QString ActivationToken() const;
    // The whole output as a PNG file (grim).
    bool Screenshot(const QString& path) const;

private:
    QJsonObject Tree() const;
    // Runs a program with the desktop's environment, the event loop running; its
    // standard output, or nothing when it failed or ran too long.
    std::optional<QByteArray> Run(const QString& program, const QStringList& args) const;

    pid_t sway_ = -1;
    pid_t bus_pid_ = -1;
    std::string dir_;
    QString display_;
    QString ipc_;
    QString bus_;
};
