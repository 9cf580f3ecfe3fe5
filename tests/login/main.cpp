#include "LoginTestSupport.h"
#include "SuiteServices.h"
#include "WidgetTest.h"

// The sandbox service and Kamailio, with the service's demo account as a
// subscriber, for every test of the executable.
int main(int argc, char** argv) {
    static SuiteServices services;
    WidgetTestRun run;
    run.setUp = [](CQuelmiApp&) {
        const bool started = services.Start(
            QUELMI_SANDBOX_SERVICE, [](SipNetwork::Options& sip, const SandboxService& sandbox) {
                sip.kamailioTemplate = QUELMI_SIP_TEMPLATE;
                sip.gatewayBinary = QUELMI_GATEWAY_BIN;
                sip.subscribers = {{sandbox.DemoAccountId(), sandbox.DemoPassword()}};
            });
        LoginWindowTest::UseServices(services.sandbox.get(), services.network.get());
        return started;
    };
    run.tearDown = [](CQuelmiApp&) {
        LoginWindowTest::UseServices(nullptr, nullptr);
        services.Stop();
    };
    return RunWidgetTests(argc, argv, run);
}
