#pragma once

#include <cstdint>
#include <string>

// Command-line options of quelmi-sandbox-service.
struct SandboxOptions {
    int port = 2011;          // service API; 0 picks a free port
    int locationPort = 2012;  // location service; 0 picks a free port
    std::string statePath = "quelmi-sandbox.db";
    std::string clientConfig;  // where to write the client's quelmi.conf
    // PEM Ed25519 private key: by default the sandbox-only key kept beside the
    // sources (sandbox-only-signing-key.pem); a fresh key when empty.
    std::string signingKey;
    std::string signKey;    // request-signing key (default: the client's)
    std::string signupKey;  // sign-up cipher key (default: the client's)
    std::string demoMobile = "13800138000";
    std::string demoPassword;  // random when empty (only used when seeding)
    std::string latestVersion = "1.0.0.1";
    int64_t installerSize = 256 * 1024;
    std::string sipDomain = "127.0.0.1";
    std::string sipServer;  // written to the client configuration when given

    // Parses argv. False with `message` set on an error or for --help (then
    // `helpOnly` is true).
    bool Parse(int argc, char** argv, std::string* message, bool* helpOnly);

    static std::string Usage();
};
