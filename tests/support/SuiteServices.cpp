/*
 * Starts the sandbox service and then the SIP network configured from it, and holds both so that
 * Stop can destroy them.
 */
#include "SuiteServices.h"

#include <cstdio>

#include "TestRig.h"

bool SuiteServices::Start(const std::string& sandboxExecutable,
                          const std::function<void(SipNetwork::Options&, const SandboxService&)>& configure) {
    SandboxService::Options options;
    options.executable = sandboxExecutable;
    sandbox = std::make_unique<SandboxService>(options);
    std::string error;
    if (!sandbox->Start(&error)) {
        std::fprintf(stderr, "the sandbox service did not start: %s\n", error.c_str());
        return false;
    }
    // A missing Kamailio returns AllowMissing's answer: true when run by hand, with network left
    // null, and false under strict runs.
    if (SipNetwork::KamailioBinary().empty()) return TestRig::AllowMissing("Kamailio");
    SipNetwork::Options sip;
    // configure gets the sandbox only after it is running, so the network options can use values
    // taken from it.
    configure(sip, *sandbox);
    network = std::make_unique<SipNetwork>(sip);
    if (!network->Start(&error)) {
        std::fprintf(stderr, "the SIP network did not start: %s\n", error.c_str());
        return false;
    }
    return true;
}

void SuiteServices::Stop() {
    // The network is destroyed before the sandbox its options came from.
    network.reset();
    sandbox.reset();
}
