#pragma once

#include <string>

// Values supplied with the build, never typed by the user. A file "quelmi.conf"
// beside the executable, or the file named by the environment variable
// QUELMI_CONFIG, may override any of them (INI text, sections service, sip, web,
// support, update).
struct AppConfig {
    // [service]
    std::string baseUrl;
    std::string locationUrl;
    std::string signKey;
    std::string signupKey;
    // [sip]
    std::string sipServer;
    // [web]
    std::string homeUrl;
    std::string mobileSiteUrl;
    std::string helpUrl;
    std::string rechargeUrl;
    std::string sinaWeiboUrl;
    std::string tencentWeiboUrl;
    // [support]
    std::string supportNumber;
    std::string supportQq;
    // [update]
    std::string publisherKey;

    // The build's own values.
    static AppConfig BuildDefaults();

    // The build's values overridden by the INI text given.
    static AppConfig FromText(const std::string& iniText);

    // The path of the override file: $QUELMI_CONFIG, else "quelmi.conf" beside the executable.
    static std::string OverridePath();

    // The configuration of this process: loaded once from OverridePath().
    static const AppConfig& Get();

    // Replaces the process configuration (tests and the sandbox launcher).
    static void Set(const AppConfig& config);
};
