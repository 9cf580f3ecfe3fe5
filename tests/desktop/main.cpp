// Starts the desktop (Xvfb and trayer) before the application object connects to
// it, and the sandbox service the program logs in to, for every test of the run.
#include <cstdio>
#include <cstring>
#include <string>

#include <QByteArray>

#include "DesktopTest.h"
#include "SandboxService.h"
#include "WidgetTest.h"
#include "XDesktop.h"

// Static members shared by the desktop tests: desktop stays null and desktopMissing holds the
// reason when no X desktop started; sandbox is set only while a run's setUp has the service
// started.
XDesktop* DesktopTest::desktop = nullptr;
std::string DesktopTest::desktopMissing;
SandboxService* DesktopTest::sandbox = nullptr;

int main(int argc, char** argv) {
    bool listing = false;
    // Matches any argument that begins with the 18 characters of --gtest_list_tests; a run that
    // only lists tests starts no desktop.
    for (int i = 1; i < argc; ++i) listing = listing || std::strncmp(argv[i], "--gtest_list_tests", 18) == 0;
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");  // the tray is trayer's XEmbed tray

    XDesktop desktop;
    if (!listing) {
        std::string why;
        if (desktop.Start(&why)) {
            DesktopTest::desktop = &desktop;
        } else {
            DesktopTest::desktopMissing = why;
            std::fprintf(stderr,
                         "\n**********\n*** NO X DESKTOP: %s\n*** the desktop tests %s\n**********\n\n",
                         why.c_str(), StrictTests() ? "FAIL (QUELMI_STRICT_TESTS is set)" : "are SKIPPED");
        }
    }
    // Without a desktop the application object still needs a platform, so the offscreen one is
    // used.
    qputenv("QT_QPA_PLATFORM", DesktopTest::desktop != nullptr ? "xcb" : "offscreen");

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
        // Published only after Start succeeded; the false return above reports a failed set-up.
        DesktopTest::sandbox = &sandbox;
        return true;
    };
    run.tearDown = [&sandbox](CQuelmiApp&) {
        // Cleared before Stop, so no test sees a stopped service.
        DesktopTest::sandbox = nullptr;
        sandbox.Stop();
    };
    const int result = RunWidgetTests(argc, argv, run);
    desktop.Stop();
    return result;
}
