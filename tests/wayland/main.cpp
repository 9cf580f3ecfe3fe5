// Starts the Wayland desktop (sway and a private session bus) before the
// application object connects to it, and the sandbox service the account logs in
// to, for every test of the run. With "--cover TITLE" the executable is instead
// another program's window that takes the focus (until it is ended).
#include <QApplication>
#include <QByteArray>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <string>

#include "SandboxService.h"
#include "WaylandDesktop.h"
#include "WaylandTest.h"
#include "WidgetTest.h"

WaylandDesktop* WaylandTest::desktop = nullptr;
std::string WaylandTest::desktopMissing;
SandboxService* WaylandTest::sandbox = nullptr;

namespace {

int Cover(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QString::fromLocal8Bit(argv[2]));
    window.setFixedSize(400, 300);
    window.show();
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--cover") == 0) return Cover(argc, argv);
    bool listing = false;
    for (int i = 1; i < argc; ++i) listing = listing || std::strncmp(argv[i], "--gtest_list_tests", 18) == 0;

    WaylandDesktop desktop;
    if (!listing) {
        std::string why;
        if (desktop.Start(&why)) {
            WaylandTest::desktop = &desktop;
            qputenv("WAYLAND_DISPLAY", desktop.Display().toLocal8Bit());
            qputenv("DBUS_SESSION_BUS_ADDRESS", desktop.BusAddress().toLocal8Bit());
            // Windows draw into shared memory: the headless compositor has no GPU,
            // and Qt's EGL set-up would only be loaded to be refused.
            qputenv("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION", "none");
        } else {
            WaylandTest::desktopMissing = why;
            std::fprintf(stderr, "\n**********\n*** NO WAYLAND DESKTOP: %s\n**********\n\n", why.c_str());
        }
    }
    qputenv("QT_QPA_PLATFORM", WaylandTest::desktop != nullptr ? "wayland" : "offscreen");
    qunsetenv("DISPLAY");

    SandboxService::Options options;
    options.executable = QUELMI_SANDBOX_SERVICE;
    SandboxService sandbox(options);
    WidgetTestRun run;
    run.errorLog = true;
    run.setUp = [&sandbox](CQuelmiApp&) {
        std::string error;
        if (!sandbox.Start(&error)) {
            std::fprintf(stderr, "sandbox service did not start: %s\n", error.c_str());
            return false;
        }
        WaylandTest::sandbox = &sandbox;
        return true;
    };
    run.tearDown = [&sandbox](CQuelmiApp&) {
        WaylandTest::sandbox = nullptr;
        sandbox.Stop();
    };
    const int result = RunWidgetTests(argc, argv, run);
    desktop.Stop();
    return result;
}
