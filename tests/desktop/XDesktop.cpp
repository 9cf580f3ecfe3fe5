/*
 * Starts a private Xvfb display, learning its number through a pipe, and points DISPLAY at it. It
 * then starts trayer and polls until trayer's panel window can be found, and on request starts
 * openbox, detected by its check property on the root window. Every query about windows and every
 * mouse or keyboard action runs an X tool through Tool and parses the text it prints. Every
 * startup wait has a deadline. Stop ends the window manager, then trayer, then Xvfb.
 */
#include "XDesktop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>
#include <cstdlib>
#include <cstring>

#include "ChildProcess.h"

namespace {

// kStartMs bounds each startup wait. kToolMs bounds a tool's start and its finish separately, plus
// the wait after a kill.
constexpr int kStartMs = 20000;
constexpr int kToolMs = 15000;

using ChildProcess::End;
using ChildProcess::Exited;

}  // namespace

// Any non-empty value other than "0" counts, e.g. "1" or "yes".
bool StrictTests() {
    const QByteArray value = qgetenv("QUELMI_STRICT_TESTS");
    return !value.isEmpty() && value != "0";
}

XDesktop::~XDesktop() {
    Stop();
}

bool XDesktop::Start(std::string* why) {
    // All five tools are checked before anything is launched, so a missing one fails with nothing
    // to stop.
    for (const char* program : {"Xvfb", "trayer", "xdotool", "xwininfo", "xprop"}) {
        if (QStandardPaths::findExecutable(program).isEmpty()) {
            *why = std::string(program) + " is not installed (scripts/install-deps installs it)";
            return false;
        }
    }
    // Xvfb picks a free display number and writes it to the pipe.
    int fds[2];
    // Xvfb writes its display number on the write end, which it receives by descriptor number
    // through -displayfd.
    if (::pipe(fds) != 0) {
        *why = "pipe failed";
        return false;
    }
    ChildProcess::Options xvfb;
    // The child closes the read end, and the parent closes its copy of the write end. The parent's
    // read then sees end of file if Xvfb dies before writing.
    xvfb.closeInChild = fds[0];
    xvfb_ = ChildProcess::Start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24",
                                 "-nolisten", "tcp", "-noreset"},
                                xvfb);
    ::close(fds[1]);
    std::string number;
    QDeadlineTimer deadline(kStartMs);
    // Chunks are appended until a newline arrives, e.g. "9" then "9\n". Polling every 200 ms lets
    // a dead Xvfb be noticed between reads.
    while (xvfb_ > 0 && !deadline.hasExpired() && number.find('\n') == std::string::npos) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, 200) > 0) {
            char buffer[16];
            const ssize_t n = ::read(fds[0], buffer, sizeof(buffer));
            // End of file or a read error stops the loop, and the newline check below decides the
            // outcome.
            if (n <= 0) break;
            number.append(buffer, static_cast<size_t>(n));
        }
        if (Exited(xvfb_)) {
            xvfb_ = -1;
            break;
        }
    }
    ::close(fds[0]);
    // Stop here ends Xvfb if it is still running.
    if (xvfb_ <= 0 || number.find('\n') == std::string::npos) {
        *why = "Xvfb did not start";
        Stop();
        return false;
    }
    // For example "99\n" gives ":99". setenv makes this process and the children it starts later
    // use the new display.
    display_ = ":" + QString::fromStdString(number).trimmed();
    ::setenv("DISPLAY", display_.toLocal8Bit().constData(), 1);

    trayer_ = ChildProcess::Start({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                                   "--height", "24", "--SetDockType", "false", "--transparent", "false"});
    deadline.setRemainingTime(kStartMs);
    // Each check runs xdotool and xprop, so rounds are spaced by 100 ms.
    while (trayer_ > 0 && Panel() == 0 && !deadline.hasExpired()) {
        if (Exited(trayer_)) {
            trayer_ = -1;
            break;
        }
        QThread::msleep(100);
    }
    if (trayer_ <= 0 || Panel() == 0) {
        *why = "trayer did not start on " + display_.toStdString();
        Stop();
        return false;
    }
    return true;
}

void XDesktop::Stop() {
    StopWindowManager();
    End(trayer_);
    End(xvfb_);
}

bool XDesktop::StartWindowManager(std::string* why) {
    // A second call while openbox runs does nothing.
    if (windowManager_ > 0) return true;
    if (QStandardPaths::findExecutable("openbox").isEmpty()) {
        *why = "openbox is not installed (scripts/install-deps installs it)";
        return false;
    }
    windowManager_ = ChildProcess::Start({"openbox", "--sm-disable"});
    // A manager that runs names its check window on the root window.
    QDeadlineTimer deadline(kStartMs);
    while (windowManager_ > 0 && !deadline.hasExpired() &&
           !Tool("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id")) {
        if (Exited(windowManager_)) {
            windowManager_ = -1;
            break;
        }
        QThread::msleep(100);
    }
    if (windowManager_ <= 0 || !Tool("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id")) {
        *why = "openbox did not start on " + display_.toStdString();
        StopWindowManager();
        return false;
    }
    return true;
}

void XDesktop::StopWindowManager() {
    if (windowManager_ <= 0) return;
    // The property left behind would otherwise make the next StartWindowManager think a manager is
    // already up.
    End(windowManager_);
    // Its mark on the root window goes with it: the next start waits for a new one.
    Tool("xprop", {"-root", "-remove", "_NET_SUPPORTING_WM_CHECK"});
}

// DISPLAY is forced to this desktop's display whatever the caller's environment holds. A tool that
// overruns is killed, and output is returned only for a normal exit with code 0, which is also
// what ok reports.
QString XDesktop::Tool(const QString& program, const QStringList& args, bool* ok) const {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display_);
    p.setProcessEnvironment(env);
    p.start(program, args);
    const bool done = p.waitForStarted(kToolMs) && p.waitForFinished(kToolMs);
    if (!done) {
        p.kill();
        p.waitForFinished(kToolMs);
    }
    const bool good = done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (ok != nullptr) *ok = good;
    return good ? QString::fromUtf8(p.readAllStandardOutput()) : QString();
}

XDesktop::Window XDesktop::Info(unsigned long id) const {
    Window w;
    bool ok = false;
    const QString text = Tool("xwininfo", {"-id", QString::number(id)}, &ok);
    if (!ok) return w;
    // A field missing from the output gives 0, because an empty capture converts to 0.
    auto field = [&text](const char* name) {
        const QRegularExpression re(QString("%1:\\s*(-?\\d+)").arg(QRegularExpression::escape(name)));
        return re.match(text).captured(1).toInt();
    };
    // The id is set only after xwininfo succeeded, so id 0 means the window could not be queried.
    w.id = id;
    w.x = field("Absolute upper-left X");
    w.y = field("Absolute upper-left Y");
    w.width = field("Width");
    w.height = field("Height");
    w.viewable = text.contains("Map State: IsViewable");
    return w;
}

qint64 XDesktop::WindowPid(unsigned long id) const {
    const QString text = Tool("xprop", {"-id", QString::number(id), "_NET_WM_PID"});
    // -1 when the window has no _NET_WM_PID.
    const QRegularExpressionMatch m = QRegularExpression("= (\\d+)").match(text);
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

std::vector<unsigned long> XDesktop::Children(unsigned long id, bool recursive) const {
    // -tree lists all descendants and -children only direct ones. Id 0 queries the root window.
    QStringList args = {recursive ? "-tree" : "-children"};
    if (id == 0)
        args << "-root";
    else
        args << "-id" << QString::number(id);
    const QString text = Tool("xwininfo", args);
    std::vector<unsigned long> ids;
    // xwininfo also prints the queried window's own id, which the check child != id drops.
    const QRegularExpression line("^\\s+(0x[0-9a-f]+) ");
    for (const QString& l : text.split('\n')) {
        const QRegularExpressionMatch m = line.match(l);
        if (!m.hasMatch()) continue;
        bool ok = false;
        const unsigned long child = m.captured(1).toULong(&ok, 16);
        if (ok && child != id) ids.push_back(child);
    }
    return ids;
}

unsigned long XDesktop::Panel() const {
    // xdotool prints matching ids in decimal. The first window named exactly "panel" whose
    // WM_CLASS includes "trayer" is the panel, and 0 means none was found.
    const QString text = Tool("xdotool", {"search", "--name", "^panel$"});
    for (const QString& id : text.split('\n', Qt::SkipEmptyParts)) {
        const QString cls = Tool("xprop", {"-id", id.trimmed(), "WM_CLASS"});
        if (cls.contains("\"trayer\"")) return id.trimmed().toULong();
    }
    return 0;
}

std::vector<XDesktop::Window> XDesktop::TopLevels(qint64 pid) const {
    std::vector<Window> windows;
    for (unsigned long id : Children(0, false)) {
        // Each root child costs one xprop run and each match one xwininfo run.
        if (WindowPid(id) != pid) continue;
        const Window w = Info(id);
        if (w.id != 0) windows.push_back(w);
    }
    return windows;
}

std::vector<XDesktop::Window> XDesktop::TrayIcons(qint64 pid) const {
    std::vector<Window> icons;
    const unsigned long panel = Panel();
    if (panel == 0) return icons;
    for (unsigned long id : Children(panel, true)) {
        if (pid >= 0 && WindowPid(id) != pid) continue;
        const Window w = Info(id);
        // Unmapped windows and windows of 1 pixel or less in width or height are not counted as
        // icons.
        if (w.id != 0 && w.viewable && w.width > 1 && w.height > 1) icons.push_back(w);
    }
    return icons;
}

bool XDesktop::Click(int x, int y, int button) const {
    // Not "mousemove --sync": it waits forever when the pointer is there already.
    bool ok = false;
    // The 0.3 s pause lets the pointer settle before the click.
    Tool("xdotool",
         {"mousemove", QString::number(x), QString::number(y), "sleep", "0.3", "click",
          QString::number(button)},
         &ok);
    return ok;
}

bool XDesktop::Type(const QString& text) const {
    bool ok = false;
    // 60 ms between keystrokes.
    Tool("xdotool", {"type", "--delay", "60", text}, &ok);
    return ok;
}

bool XDesktop::Keys(const QStringList& keys) const {
    bool ok = false;
    Tool("xdotool", QStringList{"key", "--delay", "100"} + keys, &ok);
    return ok;
}

bool XDesktop::Screenshot(const QString& path) const {
    QScreen* screen = QGuiApplication::primaryScreen();
    // Window 0 grabs the whole primary screen of this process's display connection.
    return screen != nullptr && screen->grabWindow(0).save(path, "PNG");
}
