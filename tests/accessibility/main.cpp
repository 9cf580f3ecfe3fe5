// Starts a real X display (Xvfb), a private session bus and the accessibility
// bus on it before the application object exists, and the sandbox service the
// main window's account logs in to. Everything started here is stopped by its
// process id; every wait is bounded.
#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "AccessibilityRig.h"
#include "LoggedIn.h"
#include "SandboxService.h"
#include "WidgetTest.h"
#include "XDesktop.h"

// Defined empty here and filled by main before any test runs: empty means every part of the rig is
// up, otherwise it holds the reason for the first part that failed.
std::string AccessibilityRig::ready;

namespace {

// Returns at once for a process that is not running, so main can call it on a QProcess it never
// started. Otherwise it asks the process to end, waits up to 5 s, then kills it and waits another
// 5 s.
void Stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// The first line a starting program prints, within ten seconds.
QByteArray FirstLine(QProcess& process) {
    // The loop ends at the first full line, at 10 s, or when the process exits. Each 200 ms wait
    // keeps an early exit from stalling the loop. Without a complete line the result is empty.
    QDeadlineTimer deadline(10000);
    while (!process.canReadLine() && !deadline.hasExpired() && process.state() != QProcess::NotRunning)
        process.waitForReadyRead(200);
    return process.canReadLine() ? process.readLine().trimmed() : QByteArray();
}

// True once the accessibility bus answers on the session bus (bounded).
bool AccessibilityBusAnswers() {
    // Retries every 200 ms until a GetAddress call succeeds. Each dbus-send may itself take up to
    // 5 s, so the last attempt can run past the 15 s deadline.
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        QProcess ask;
        ask.start(QStringLiteral("dbus-send"),
                  {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                   QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                   QStringLiteral("org.a11y.Bus.GetAddress")});
        if (ask.waitForFinished(5000) && ask.exitCode() == 0) return true;
        QThread::msleep(200);
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    bool listing = false;
    // Compares only the 18-character prefix, so any option starting with --gtest_list_tests
    // counts. Listing starts nothing and keeps the offscreen platform.
    for (int i = 1; i < argc; ++i) listing = listing || std::strncmp(argv[i], "--gtest_list_tests", 18) == 0;

    XDesktop desktop;
    QProcess bus;
    QProcess launcher;
    if (!listing) {
        const QString launcherPath = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
        // The checks stop at the first failure, so ready names only one missing part.
        // desktop.Start writes its own reason.
        if (!desktop.Start(&AccessibilityRig::ready)) {
            // the reason is set
        } else if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
            AccessibilityRig::ready = "dbus-daemon is not installed";
        } else if (!QFile::exists(launcherPath)) {
            AccessibilityRig::ready = "at-spi2-core is not installed";
        } else if (QProcess::execute(QStringLiteral("/usr/bin/python3"),
                                     {QStringLiteral("-c"), QStringLiteral("import pyatspi")}) != 0) {
            AccessibilityRig::ready = "python3-pyatspi is not installed";
        } else {
            // --print-address=1 writes the bus address to stdout, where FirstLine reads it.
            // --nofork keeps the daemon as this child, so Stop can end it by its process.
            bus.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                       QStringLiteral("--print-address=1")});
            const QByteArray address = bus.waitForStarted(10000) ? FirstLine(bus) : QByteArray();
            if (address.isEmpty()) {
                AccessibilityRig::ready = "the private session bus did not start";
            } else {
                // Set before the launcher starts and before the application object exists, so the
                // launcher and Qt's accessibility bridge both use the private bus.
                qputenv("DBUS_SESSION_BUS_ADDRESS", address);
                launcher.start(launcherPath, {QStringLiteral("--launch-immediately")});
                if (!launcher.waitForStarted(10000) || !AccessibilityBusAnswers())
                    AccessibilityRig::ready = "the accessibility bus did not start";
            }
        }
        if (!AccessibilityRig::ready.empty())
            std::fprintf(stderr, "\n*** NO ACCESSIBILITY RIG: %s\n\n", AccessibilityRig::ready.c_str());
    }
    // xcb only when the whole rig is up. Otherwise windows still build offscreen, and the tests'
    // SetUp skips or fails them.
    qputenv("QT_QPA_PLATFORM", AccessibilityRig::ready.empty() && !listing ? "xcb" : "offscreen");
    // Turns on Qt's at-spi bridge even though no screen reader registered itself.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");

    SandboxService::Options options;
    options.executable = QUELMI_SANDBOX_SERVICE;
    SandboxService sandbox(options);
    WidgetTestRun run;
    // Returns false when the sandbox account cannot log in, and prints why.
    run.setUp = [&sandbox](CQuelmiApp&) {
        std::string error;
        if (StartLoggedIn(sandbox, &error) == nullptr) {
            std::fprintf(stderr, "no logged-in account: %s\n", error.c_str());
            return false;
        }
        return true;
    };
    run.tearDown = [&sandbox](CQuelmiApp&) { sandbox.Stop(); };
    const int result = RunWidgetTests(argc, argv, run);
    // Stops things in the reverse order of starting: the launcher depends on the bus, and the bus
    // runs on the display.
    Stop(launcher);
    Stop(bus);
    desktop.Stop();
    return result;
}
