#include "CallsTestSupport.h"
#include "SoundServer.h"
#include "SuiteServices.h"
#include "WidgetTest.h"

// The sandbox service and the SIP network (its gateway answering after 300 ms,
// the demo account a subscriber) for every test of the executable, and a private
// PulseAudio server: calls meet a real sound server, as on a desktop.
int main(int argc, char** argv) {
    ::testing::AddGlobalTestEnvironment(new SoundServerEnvironment);
    static SuiteServices services;
    WidgetTestRun run;
    run.setUp = [](CQuelmiApp&) {
        const bool started = services.Start(
            QUELMI_SANDBOX_SERVICE, [](SipNetwork::Options& sip, const SandboxService& sandbox) {
                sip.kamailioTemplate = QUELMI_SIP_TEMPLATE;
                sip.gatewayBinary = QUELMI_GATEWAY_BIN;
                sip.subscribers = {{sandbox.DemoAccountId(), sandbox.DemoPassword()}};
                sip.answerDelayMs = 300;
            });
        CallsTest::UseServices(services.sandbox.get(), services.network.get());
        return started;
    };
    run.tearDown = [](CQuelmiApp&) {
        CallsTest::UseServices(nullptr, nullptr);
        services.Stop();
    };
    return RunWidgetTests(argc, argv, run);
}
