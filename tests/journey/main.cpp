#include "JourneyTest.h"
#include "SuiteServices.h"
#include "WidgetTest.h"

// One sandbox service and one SIP network for every journey: Kamailio checks the
// service's own accounts and the gateway bills each answered call at the service.
int main(int argc, char** argv) {
    static SuiteServices services;
    WidgetTestRun run;
    run.setUp = [](CQuelmiApp&) {
        const bool started = services.Start(QUELMI_SANDBOX_SERVICE,
                                            [](SipNetwork::Options& sip, const SandboxService& sandbox) {
                                                sip.kamailioTemplate = QUELMI_SIP_TEMPLATE;
                                                sip.gatewayBinary = QUELMI_GATEWAY_BIN;
                                                sip.subscriberDb = sandbox.StatePath();
                                                sip.reportUrl = sandbox.BaseUrl() + "sandbox/call_ended";
                                                sip.answerDelayMs = 300;
                                            });
        JourneyTest::UseServices(services.sandbox.get(), services.network.get());
        return started;
    };
    run.tearDown = [](CQuelmiApp&) {
        JourneyTest::UseServices(nullptr, nullptr);
        services.Stop();
    };
    return RunWidgetTests(argc, argv, run);
}
