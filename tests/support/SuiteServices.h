#pragma once

#include <functional>
#include <memory>
#include <string>

#include "SandboxService.h"
#include "SipNetwork.h"

// The sandbox service and the SIP network one test executable shares, started
// before its tests (from main(), where a failure fails the executable instead of
// skipping the suite) and stopped after them.
struct SuiteServices {
    std::unique_ptr<SandboxService> sandbox;
    std::unique_ptr<SipNetwork> network;  // none when Kamailio is missing and that is allowed

    // Starts the sandbox, then the network with the options `configure` fills in
    // from the running sandbox. False, with the reason on stderr, when either did
    // not start, or when Kamailio is missing and the rig requires it.
    bool Start(const std::string& sandboxExecutable,
               const std::function<void(SipNetwork::Options&, const SandboxService&)>& configure);
    void Stop();
};
