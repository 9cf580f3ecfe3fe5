/*
 * Turns the sandbox's command line into SandboxOptions. The request-signing and sign-up keys are
 * first preset from the client's AppConfig, and the installer signing key from the build-time
 * path. Then each argument is matched against a table of option names, each paired with a setter
 * lambda that checks and stores its value. Options may be written as "--name value" or
 * "--name=value". The first unknown option, missing value or rejected value stops parsing with a
 * message, and --help or -h stops it with the usage text.
 */
#include "SandboxOptions.h"

#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "app/AppConfig.h"

namespace {

// Accepts only plain decimal digits, at most 18 of them, so strtoll cannot overflow, since 18
// digits stay below 9.2e18. The inclusive range is checked afterwards. A sign, a blank or an empty
// text fails before anything is written. Example: "065535" gives 65535 and passes as a port, while
// "70000" is stored in *value and then fails the range check.
bool ToInt(const std::string& text, int64_t low, int64_t high, int64_t* value) {
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    *value = std::strtoll(text.c_str(), nullptr, 10);
    return *value >= low && *value <= high;
}

// The committed sandbox-only key, when the sources are where the build found them.
std::string DefaultSigningKey() {
#ifdef QUELMI_SANDBOX_SIGNING_KEY
    // The build-time path is used only when the file is readable right now; otherwise the result
    // is empty, as if no default key existed.
    if (::access(QUELMI_SANDBOX_SIGNING_KEY, R_OK) == 0) return QUELMI_SANDBOX_SIGNING_KEY;
#endif
    return std::string();
}

}  // namespace

// The same text serves --help and follows the message for an unknown option.
std::string SandboxOptions::Usage() {
    return "usage: quelmi-sandbox-service [options]\n"
           "Serves the Quelmi service API and the mobile-number location service on 127.0.0.1.\n"
           "  --port N             service API port (default 2011; 0 = any free port)\n"
           "  --location-port N    location service port (default 2012; 0 = any free port)\n"
           "  --state FILE         SQLite state: accounts and Kamailio's subscriber table\n"
           "                       (default quelmi-sandbox.db)\n"
           "  --client-config FILE write the client's configuration (quelmi.conf) for this instance\n"
           "  --signing-key FILE   Ed25519 private key (PEM) that signs the installer\n"
           "                       (default: the sandbox-only key sandbox-only-signing-key.pem\n"
           "                       beside the sources; a fresh key per start when it is missing)\n"
           "  --sign-key TEXT      request-signing key (default: the client's configured key)\n"
           "  --signup-key TEXT    sign-up cipher key (default: the client's configured key)\n"
           "  --demo-mobile N      mobile number of the seeded demo account (default 13800138000)\n"
           "  --demo-password P    its password when the state is new (default: random)\n"
           "  --latest-version V   version offered by the update check (default 1.0.0.1)\n"
           "  --installer-size N   size of the offered installer in bytes (default 262144)\n"
           "  --sip-domain D       domain of the subscriber rows (default 127.0.0.1)\n"
           "  --sip-server H:P     SIP server written to the client configuration\n"
           "  --help\n";
}

// helpOnly is cleared first so that every return path leaves it defined.
bool SandboxOptions::Parse(int argc, char** argv, std::string* message, bool* helpOnly) {
    *helpOnly = false;
    // These defaults depend on the client configuration and the build, so they are set here rather
    // than in the struct's initializers. Because they are set before the argument loop, any
    // explicit option overrides them.
    const AppConfig& config = AppConfig::Get();
    signKey = config.signKey;
    signupKey = config.signupKey;
    signingKey = DefaultSigningKey();

    // Shared scratch value for the numeric setters; each setter copies it into its own field at
    // once.
    int64_t number = 0;
    struct Option {
        const char* name;
        std::function<bool(const std::string&)> set;
    };
    // The [&] captures reach the struct's fields through this. The text setters assign first and
    // then reject an empty value, which leaves the field empty, but Parse stops on that false
    // anyway.
    const Option options[] = {
        {"--port",
         [&](const std::string& v) { return ToInt(v, 0, 65535, &number) && (port = int(number), true); }},
        {"--location-port",
         [&](const std::string& v) {
             // The comma expression stores the narrowed value and yields true, so the setter's
             // result is just the range check.
             return ToInt(v, 0, 65535, &number) && (locationPort = int(number), true);
         }},
        {"--state", [&](const std::string& v) { return !(statePath = v).empty(); }},
        {"--client-config", [&](const std::string& v) { return !(clientConfig = v).empty(); }},
        {"--signing-key", [&](const std::string& v) { return !(signingKey = v).empty(); }},
        {"--sign-key", [&](const std::string& v) { return !(signKey = v).empty(); }},
        {"--signup-key", [&](const std::string& v) { return !(signupKey = v).empty(); }},
        {"--demo-mobile", [&](const std::string& v) { return !(demoMobile = v).empty(); }},
        {"--demo-password", [&](const std::string& v) { return !(demoPassword = v).empty(); }},
        {"--latest-version", [&](const std::string& v) { return !(latestVersion = v).empty(); }},
        {"--installer-size",
         [&](const std::string& v) {
             // 64 << 20 is 67108864, so installer sizes from 1 byte up to 64 MiB pass.
             return ToInt(v, 1, 64 << 20, &number) && (installerSize = number, true);
         }},
        {"--sip-domain", [&](const std::string& v) { return !(sipDomain = v).empty(); }},
        {"--sip-server", [&](const std::string& v) { return !(sipServer = v).empty(); }},
    };

    // Arguments start at index 1, skipping the program name. Help ends parsing at once, whatever
    // options came before it.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            *helpOnly = true;
            *message = Usage();
            return false;
        }
        std::string value;
        bool hasValue = false;
        // The split is at the first '=', so "--state=a=b.db" gives the name "--state" and the
        // value "a=b.db". "--state=" counts as having a value, an empty one, which its setter
        // rejects.
        size_t eq = arg.find('=');
        if (eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            hasValue = true;
        }
        const Option* match = nullptr;
        // A linear scan over the table; the names are distinct, so at most one option matches.
        for (const Option& option : options) {
            if (arg == option.name) match = &option;
        }
        if (match == nullptr) {
            *message = "unknown option " + arg + "\n" + Usage();
            return false;
        }
        // Without '=', the next argument is taken as the value even when it looks like an option:
        // "--state --port" sets the state path to "--port".
        if (!hasValue) {
            if (i + 1 >= argc) {
                *message = "missing value for " + arg;
                return false;
            }
            // The pre-increment also moves the loop past the consumed value.
            value = argv[++i];
        }
        if (!match->set(value)) {
            *message = "bad value for " + arg + ": " + value;
            return false;
        }
    }
    // Reached only when every argument was accepted; with no arguments, all the defaults stand.
    return true;
}
