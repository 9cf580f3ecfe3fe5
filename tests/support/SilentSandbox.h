#pragma once

#include <cstdlib>
#include <string>

#include "SandboxService.h"
#include "service/HttpClient.h"

// The sandbox's silent mode (every service and location request held without an
// answer) for the life of this object. Header-only: it needs the service
// library's HttpClient, which the support library does not link.
class SilentSandbox {
public:
    explicit SilentSandbox(const SandboxService& sandbox) : sandbox_(sandbox) { on_ = Switch(true); }
    ~SilentSandbox() { Switch(false); }
    SilentSandbox(const SilentSandbox&) = delete;
    SilentSandbox& operator=(const SilentSandbox&) = delete;

    // The sandbox confirmed silent mode.
    bool On() const { return on_; }
    // Requests the sandbox is holding right now; -1 when it did not say.
    int Held() const {
        const std::string reply = HttpClient().Post(sandbox_.BaseUrl() + "sandbox/held");
        const size_t at = reply.find("\"held\":");
        return at == std::string::npos ? -1 : std::atoi(reply.c_str() + at + 7);
    }
    // Lets the held requests be answered (also done when this object goes).
    bool Release() { return Switch(false); }

private:
    bool Switch(bool on) const {
        const std::string reply =
            HttpClient().Post(sandbox_.BaseUrl() + "sandbox/silent?on=" + (on ? "1" : "0"));
        return reply.find("\"result\":0") != std::string::npos;
    }
    const SandboxService& sandbox_;
    bool on_ = false;
};
