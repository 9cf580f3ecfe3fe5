/*
 * Runs a headless sway compositor and a private dbus-daemon for tests, and drives them through
 * small tools. Start checks that the programs exist, makes a temporary folder, writes sway's
 * config there, starts sway (through setpriv as uid 65534 under root), waits for its Wayland and
 * IPC sockets, then starts the bus; any failure calls Stop, which ends both processes and removes
 * the folder. Run starts swaymsg, the input helper or grim with WAYLAND_DISPLAY and SWAYSOCK
 * pointing at this desktop, keeping the event loop alive. Find walks the JSON tree that swaymsg
 * returns.
 */
#include "WaylandDesktop.h"

#include <fcntl.h>
#include <glob.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "ChildProcess.h"

namespace {

// kStartMs bounds each start-up wait; kToolMs bounds each tool run.
constexpr int kStartMs = 20000;
constexpr int kToolMs = 30000;
constexpr uid_t kNobody = 65534;

using ChildProcess::End;
using ChildProcess::Exited;

// Waits, bounded, until `path` exists or `pid` ended.
bool WaitForFile(const std::string& path, pid_t pid) {
    // Polls every 50 ms; a process that ended returns false at once instead of waiting out the 20
    // s.
    QDeadlineTimer deadline(kStartMs);
    while (!deadline.hasExpired()) {
        if (::access(path.c_str(), F_OK) == 0) return true;
        if (Exited(pid)) return false;
        QThread::msleep(50);
    }
    return false;
}

// Depth-first walk; `floating` records which of its parent's lists a node came from. A match
// returns without descending, but later siblings keep walking, so the last matching node wins.
void Collect(const QJsonObject& node, qint64 pid, const QString& title, bool floating,
             std::optional<WaylandDesktop::View>* found) {
    // A node without "pid" reads as -1 and so matches no real process id.
    if (node.value(QStringLiteral("pid")).toInteger(-1) == pid &&
        node.value(QStringLiteral("name")).toString() == title) {
        const QJsonObject r = node.value(QStringLiteral("rect")).toObject();
        WaylandDesktop::View view;
        view.rect =
            QRect(r.value(QStringLiteral("x")).toInt(), r.value(QStringLiteral("y")).toInt(),
                  r.value(QStringLiteral("width")).toInt(), r.value(QStringLiteral("height")).toInt());
        view.floating = floating;
        view.focused = node.value(QStringLiteral("focused")).toBool();
        *found = view;
        return;
    }
    for (const QJsonValue child : node.value(QStringLiteral("nodes")).toArray())
        Collect(child.toObject(), pid, title, false, found);
    for (const QJsonValue child : node.value(QStringLiteral("floating_nodes")).toArray())
        Collect(child.toObject(), pid, title, true, found);
}

}  // namespace

WaylandDesktop::~WaylandDesktop() {
    Stop();
}

bool WaylandDesktop::Start(std::string* why) {
    const bool root = ::getuid() == 0;
    // The input helper may be given as a path, hence the access() fallback below when it is not
    // found on PATH.
    std::vector<const char*> programs = {"sway", "swaymsg", "grim", "dbus-daemon", WL_TEST_INPUT};
    if (root) programs.push_back("setpriv");
    for (const char* program : programs) {
        if (QStandardPaths::findExecutable(QString::fromLocal8Bit(program)).isEmpty() &&
            ::access(program, X_OK) != 0) {
            *why = std::string(program) + " is not installed (scripts/install-deps installs it)";
            return false;
        }
    }
    char dir[] = "/tmp/quelmi-wayland.XXXXXX";
    if (::mkdtemp(dir) == nullptr) {
        *why = "cannot make a folder for the compositor";
        return false;
    }
    // dir_ is set before the chown so that Stop removes the folder if it fails.
    dir_ = dir;
    if (root && ::chown(dir, kNobody, kNobody) != 0) {
        *why = "cannot hand the compositor's folder to nobody";
        Stop();
        return false;
    }
    {
        // The block closes the file before the chmod; 0644 lets uid 65534 read a file root
        // created.
        std::ofstream config(dir_ + "/config");
        config << "output HEADLESS-1 resolution " << kWidth << "x" << kHeight << " position 0 0\n"
               << "focus_on_window_activation focus\n"
               << "default_border none\n"
               << "default_floating_border none\n"
               << "xwayland disable\n";
    }
    ::chmod((dir_ + "/config").c_str(), 0644);

    std::vector<std::string> command;
    // Same ids as kNobody, so sway can use the folder chowned above.
    if (root) command = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    command.insert(command.end(), {"sway", "-c", dir_ + "/config"});
    // XDG_RUNTIME_DIR puts sway's sockets in the folder; emptying WAYLAND_DISPLAY and DISPLAY
    // keeps it from inheriting an outer session.
    sway_ = ChildProcess::Start(command, {{"XDG_RUNTIME_DIR=" + dir_, "HOME=" + dir_, "WLR_BACKENDS=headless",
                                           "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman",
                                           "WAYLAND_DISPLAY=", "DISPLAY=", "XDG_CONFIG_HOME=" + dir_},
                                          dir_ + "/sway.log"});
    if (!WaitForFile(dir_ + "/wayland-1", sway_)) {
        *why = "sway did not come up";
        Stop();
        return false;
    }
    glob_t found = {};
    QDeadlineTimer deadline(kStartMs);
    // glob returns non-zero while nothing matches; the loop ends on a match or at the deadline,
    // and globfree runs in either case.
    while (::glob((dir_ + "/sway-ipc.*.sock").c_str(), 0, nullptr, &found) != 0 && !deadline.hasExpired())
        QThread::msleep(50);
    if (found.gl_pathc > 0) ipc_ = QString::fromLocal8Bit(found.gl_pathv[0]);
    ::globfree(&found);
    if (ipc_.isEmpty()) {
        *why = "sway's command socket did not appear";
        Stop();
        return false;
    }
    display_ = QString::fromStdString(dir_ + "/wayland-1");

    const std::string busPath = dir_ + "/bus";
    // The bus runs as this process's own user, not through setpriv.
    bus_pid_ = ChildProcess::Start(
        {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + busPath},
        {{}, dir_ + "/bus.log"});
    if (!WaitForFile(busPath, bus_pid_)) {
        *why = "the session bus did not come up";
        Stop();
        return false;
    }
    bus_ = QString::fromStdString("unix:path=" + busPath);
    return true;
}

// Clearing dir_ makes a second Stop, such as the destructor's after an explicit Stop, remove
// nothing.
void WaylandDesktop::Stop() {
    End(bus_pid_);
    End(sway_);
    if (!dir_.empty()) QDir(QString::fromStdString(dir_)).removeRecursively();
    dir_.clear();
}

std::optional<QByteArray> WaylandDesktop::Run(const QString& program, const QStringList& args) const {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), display_);
    env.insert(QStringLiteral("SWAYSOCK"), ipc_);
    process.setProcessEnvironment(env);
    process.start(program, args);
    // The event loop keeps running: the windows under test answer the compositor.
    const bool ended = QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, kToolMs);
    // A tool still running after 30 s is killed and counts as failed.
    if (!ended) {
        process.kill();
        process.waitForFinished(5000);
        return std::nullopt;
    }
    // A crash or a non-zero exit code gives nothing, even if the tool printed output.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return std::nullopt;
    return process.readAllStandardOutput();
}

QJsonObject WaylandDesktop::Tree() const {
    // -r asks for raw JSON; a failed run gives an empty object, in which Find matches nothing.
    const std::optional<QByteArray> out = Run(QStringLiteral("swaymsg"), {"-r", "-t", "get_tree"});
    return out ? QJsonDocument::fromJson(*out).object() : QJsonObject();
}

std::optional<WaylandDesktop::View> WaylandDesktop::Find(qint64 pid, const QString& title) const {
    std::optional<View> found;
    Collect(Tree(), pid, title, false, &found);
    return found;
}

bool WaylandDesktop::Drag(const QPoint& from, const QPoint& to) const {
    // The output's size is passed after the two points.
    return Run(QStringLiteral(WL_TEST_INPUT),
               {"drag", QString::number(from.x()), QString::number(from.y()), QString::number(to.x()),
                QString::number(to.y()), QString::number(kWidth), QString::number(kHeight)})
        .has_value();
}

QString WaylandDesktop::ActivationToken() const {
    const std::optional<QByteArray> out = Run(QStringLiteral(WL_TEST_INPUT), {"token"});
    // trimmed() drops the trailing newline of the printed token.
    return out ? QString::fromLatin1(out->trimmed()) : QString();
}

bool WaylandDesktop::Screenshot(const QString& path) const {
    return Run(QStringLiteral("grim"), {path}).has_value();
}
