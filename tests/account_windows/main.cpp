/*
 * Runs the account window tests under RunWidgetTests. One sandbox service is started before any
 * test, and the app configuration is pointed at it. The service and the app's service objects are
 * released after the last test.
 */
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "AccountTestSupport.h"
#include "TestFiles.h"
#include "WidgetTest.h"

namespace {
std::unique_ptr<SandboxService> g_sandbox;

}  // namespace

// This dereferences g_sandbox, so it may only be used between setUp and tearDown.
SandboxService& Sandbox() {
    return *g_sandbox;
}

// The account windows against the sandbox service on loopback, started once.
int main(int argc, char** argv) {
    WidgetTestRun run;
    run.setUp = [](CQuelmiApp&) {
        SandboxService::Options options;
        options.executable = QUELMI_SANDBOX_SERVICE;
        g_sandbox = std::make_unique<SandboxService>(options);
        std::string error;
        if (!g_sandbox->Start(&error)) {
            std::fprintf(stderr, "the sandbox service did not start: %s\n", error.c_str());
            return false;
        }
        // The client configuration comes from the file the sandbox writes, so every request goes
        // to the sandbox.
        AppConfig::Set(AppConfig::FromText(ReadFile(g_sandbox->ClientConfigPath())));
        return true;
    };
    run.tearDown = [](CQuelmiApp& app) {
        // The telephony wrapper and the service client are dropped before the sandbox they talk to
        // is destroyed.
        app.SetPjsuaApp(nullptr);
        app.SetServerRequest(nullptr);
        g_sandbox.reset();
    };
    return RunWidgetTests(argc, argv, run);
}
