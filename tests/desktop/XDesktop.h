#pragma once

#include <sys/types.h>

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

// A real X11 desktop for tests: an Xvfb server on a free display number and the
// trayer system-tray host on it, both started and stopped by process id, plus the
// X tools (xdotool, xwininfo, xprop) that look at windows and drive the mouse and
// keyboard. Every wait is bounded.
class XDesktop {
public:
    XDesktop() = default;
    ~XDesktop();
    XDesktop(const XDesktop&) = delete;
    XDesktop& operator=(const XDesktop&) = delete;

    // Starts Xvfb and trayer and waits until the tray's panel window exists. False
    // (with the reason) when a program is missing or does not come up; whatever did
    // start is stopped again.
    bool Start(std::string* why);
    void Stop();

    // A window manager (openbox) on the display, for tests that need focus and
    // activation as on a real desktop: clicks activate and focus, new windows get
    // the focus. False (with the reason) when it is missing or does not come up.
    // Stop() ends it too.
    bool StartWindowManager(std::string* why);
    void StopWindowManager();

    // ":N", the display the server runs on.
    const QString& Display() const { return display_; }

    // Runs an X tool on the display; its standard output (empty on failure).
    QString Tool(const QString& program, const QStringList& args, bool* ok = nullptr) const;

    struct Window {
        unsigned long id = 0;
        int x = 0, y = 0, width = 0, height = 0;  // absolute position and size
        bool viewable = false;
    };
    // The window's geometry and map state; id 0 when it is gone.
    Window Info(unsigned long id) const;
    // The top-level windows (children of the root) a process owns (_NET_WM_PID).
    std::vector<Window> TopLevels(qint64 pid) const;
    // The tray icons a process has docked in trayer's panel (any process's for a
    // negative pid).
    std::vector<Window> TrayIcons(qint64 pid) const;

    // Mouse and keyboard through the X server (XTEST), as a user would.
    bool Click(int x, int y, int button = 1) const;
    bool Type(const QString& text) const;
    bool Keys(const QStringList& keys) const;
    // Saves the whole screen as a PNG file (from this process, which must be
    // connected to the display).
    bool Screenshot(const QString& path) const;

private:
    qint64 WindowPid(unsigned long id) const;
    std::vector<unsigned long> Children(unsigned long id, bool recursive) const;
    unsigned long Panel() const;

    pid_t xvfb_ = -1;
    pid_t trayer_ = -1;
    pid_t windowManager_ = -1;
    QString display_;
};

// True when the tests must fail, not skip, without a desktop (QUELMI_STRICT_TESTS).
bool StrictTests();
