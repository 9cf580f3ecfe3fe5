#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "ContactTestSupport.h"
#include "SandboxService.h"
#include "TestFiles.h"
#include "WidgetTest.h"
#include "app/AppConfig.h"
#include "app/QuelmiApp.h"
#include "service/ServerRequest.h"

// The contact windows. The area-code database lives in the temporary data
// folder, and mobile numbers are located by a sandbox location service on
// loopback, started once.
int main(int argc, char** argv) {
    static std::unique_ptr<SandboxService> sandbox;
    WidgetTestRun run;
    run.setUp = [](CQuelmiApp& app) {
        app.areaCodeDb().OpenAreaCodeDb(app.dataDir() + "/areaCode.db");
        SandboxService::Options options;
        options.executable = QUELMI_SANDBOX_SERVICE;
        sandbox = std::make_unique<SandboxService>(options);
        std::string error;
        if (!sandbox->Start(&error)) {
            std::fprintf(stderr, "sandbox service did not start: %s\n", error.c_str());
            return false;
        }
        AppConfig::Set(AppConfig::FromText(ReadFile(sandbox->ClientConfigPath())));
        app.SetServerRequest(std::make_unique<ServerRequest>(AppConfig::Get(), &app.areaCodeDb()));
        return true;
    };
    run.tearDown = [](CQuelmiApp& app) {
        app.SetServerRequest(nullptr);
        sandbox.reset();
    };
    return RunWidgetTests(argc, argv, run);
}
