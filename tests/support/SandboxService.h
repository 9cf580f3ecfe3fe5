#pragma once

#include <sys/types.h>

#include <string>

// Starts quelmi-sandbox-service on free loopback ports with its own temporary
// folder (state file, log, client configuration) and stops it again. Every wait
// is bounded.
//
// The executable is Options::executable, else the environment variable
// QUELMI_SANDBOX_SERVICE. A test target gets the path with
//   target_compile_definitions(t PRIVATE QUELMI_SANDBOX_SERVICE="$<TARGET_FILE:quelmi-sandbox-service>")
//   add_dependencies(t quelmi-sandbox-service)
class SandboxService {
public:
    struct Options {
        std::string executable;
        std::string demoPassword = "demo1234";
        std::string latestVersion = "1.0.0.1";
        std::string signKey;    // default: the process configuration's key
        std::string signupKey;  // default: the process configuration's key
        int startTimeoutMs = 15000;
    };

    SandboxService();
    explicit SandboxService(Options options);
    ~SandboxService();
    SandboxService(const SandboxService&) = delete;
    SandboxService& operator=(const SandboxService&) = delete;

    // Starts the service and waits until it listens. False (with `error`) when it
    // does not start in time; the process is then stopped.
    bool Start(std::string* error = nullptr);
    // SIGTERM, a bounded wait, then SIGKILL. Safe to call twice.
    void Stop();
    bool Running() const { return pid_ > 0; }

    const std::string& BaseUrl() const { return baseUrl_; }          // "http://127.0.0.1:PORT/"
    const std::string& LocationUrl() const { return locationUrl_; }  // "http://127.0.0.1:PORT"
    // The client configuration written for this instance (for QUELMI_CONFIG).
    const std::string& ClientConfigPath() const { return clientConfigPath_; }
    const std::string& StatePath() const { return statePath_; }
    const std::string& Folder() const { return folder_; }
    const std::string& PublisherKey() const { return publisherKey_; }

    // The seeded demo account.
    const std::string& DemoAccountId() const { return demoId_; }
    const std::string& DemoMobile() const { return demoMobile_; }
    const std::string& DemoPassword() const { return demoPassword_; }

    // Everything the service has logged so far.
    std::string Log() const;
    // The text of the latest SMS sent to the number; empty when there is none.
    std::string LastSms(const std::string& phone) const;
    // The verification code in the latest SMS to the number; empty when none.
    std::string LastSmsCode(const std::string& phone) const;

private:
    Options options_;
    pid_t pid_ = -1;
    std::string folder_;
    std::string logPath_;
    std::string statePath_;
    std::string clientConfigPath_;
    std::string baseUrl_;
    std::string locationUrl_;
    std::string publisherKey_;
    std::string demoId_;
    std::string demoMobile_;
    std::string demoPassword_;
};
