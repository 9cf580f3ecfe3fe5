#pragma once

#include <string>

// Values supplied with the build, never typed by the user. One file "quelmi.conf"
// may override any of them (INI text, sections service, sip, web, support,
// update); which one is read is decided by ChooseOverridePath.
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

    // Where an override file may be. An empty directory is never looked in.
    struct Locations {
        bool environmentSet = false;  // QUELMI_CONFIG is set and not empty
        std::string environmentPath;  // its value
        std::string userDir;          // $XDG_CONFIG_HOME/Quelmi, else ~/.config/Quelmi
        std::string programDir;       // the executable's directory
        std::string systemDir;        // /etc/quelmi
    };

    // The locations of this process.
    static Locations ProcessLocations();

    // The one file that is read, whole, in place of all others: the file QUELMI_CONFIG
    // names when it is set (even a missing one, which means the build's values), else
    // the first "quelmi.conf" that exists in the user's, the program's and the system's
    // directory, in that order. Empty when there is none.
    static std::string ChooseOverridePath(const Locations& where);

    // ChooseOverridePath(ProcessLocations()).
    static std::string OverridePath();

    // The configuration of this process: loaded once from OverridePath().
    static const AppConfig& Get();

    // Replaces the process configuration (tests and the sandbox launcher).
    static void Set(const AppConfig& config);
};
