/*
 * Holds the process-wide client configuration: the build's values, overridden key by key from at
 * most one INI file. Get loads it lazily under g_mutex on first use: OverridePath picks the file,
 * FromText copies every key it finds through kFields over BuildDefaults, and the result stays in
 * g_config. Set swaps in a whole configuration, and later Get calls return that copy without
 * reading any file.
 */
#include "app/AppConfig.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include "QuelmiBuildConfig.h"
#include "app/IniFile.h"

namespace {

std::mutex g_mutex;
std::unique_ptr<AppConfig> g_config;

struct Field {
    const char* section;
    const char* key;
    std::string AppConfig::*member;
};

// Each entry ties one INI section and key to an AppConfig member through a pointer to member, so
// FromText needs no code per field. A member not listed here can only come from BuildDefaults.
const Field kFields[] = {
    {"service", "baseUrl", &AppConfig::baseUrl},
    {"service", "locationUrl", &AppConfig::locationUrl},
    {"service", "signKey", &AppConfig::signKey},
    {"service", "signupKey", &AppConfig::signupKey},
    {"sip", "server", &AppConfig::sipServer},
    {"web", "homeUrl", &AppConfig::homeUrl},
    {"web", "mobileSiteUrl", &AppConfig::mobileSiteUrl},
    {"web", "helpUrl", &AppConfig::helpUrl},
    {"web", "rechargeUrl", &AppConfig::rechargeUrl},
    {"web", "sinaWeiboUrl", &AppConfig::sinaWeiboUrl},
    {"web", "tencentWeiboUrl", &AppConfig::tencentWeiboUrl},
    {"support", "number", &AppConfig::supportNumber},
    {"support", "qq", &AppConfig::supportQq},
    {"update", "publisherKey", &AppConfig::publisherKey},
};

std::string ExecutableDir() {
    char buffer[PATH_MAX];
    // readlink does not add a terminating null, so the returned length builds the string. A
    // failure, or a name without a slash, falls back to the current directory ".".
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0) return ".";
    std::string path(buffer, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

AppConfig AppConfig::BuildDefaults() {
    AppConfig c;
    c.baseUrl = QUELMI_DEFAULT_BASE_URL;
    c.locationUrl = QUELMI_DEFAULT_LOCATION_URL;
    c.signKey = QUELMI_DEFAULT_SIGN_KEY;
    c.signupKey = QUELMI_DEFAULT_SIGNUP_KEY;
    c.sipServer = QUELMI_DEFAULT_SIP_SERVER;
    c.homeUrl = QUELMI_DEFAULT_HOME_URL;
    c.mobileSiteUrl = QUELMI_DEFAULT_MOBILE_SITE_URL;
    c.helpUrl = QUELMI_DEFAULT_HELP_URL;
    c.rechargeUrl = QUELMI_DEFAULT_RECHARGE_URL;
    c.sinaWeiboUrl = QUELMI_DEFAULT_SINA_WEIBO_URL;
    c.tencentWeiboUrl = QUELMI_DEFAULT_TENCENT_WEIBO_URL;
    c.supportNumber = QUELMI_DEFAULT_SUPPORT_NUMBER;
    c.supportQq = QUELMI_DEFAULT_SUPPORT_QQ;
    c.publisherKey = QUELMI_DEFAULT_PUBLISHER_KEY;
    return c;
}

AppConfig AppConfig::FromText(const std::string& iniText) {
    AppConfig c = BuildDefaults();
    for (const Field& f : kFields) {
        bool found = false;
        std::string value = IniFile::ReadFromText(iniText, f.section, f.key, &found);
        // Presence decides, not the value: a key written with an empty value still replaces the
        // build's value.
        if (found) c.*(f.member) = value;
    }
    return c;
}

AppConfig::Locations AppConfig::ProcessLocations() {
    Locations where;
    const char* env = std::getenv("QUELMI_CONFIG");
    where.environmentSet = env != nullptr && *env != '\0';
    if (where.environmentSet) where.environmentPath = env;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // A relative XDG_CONFIG_HOME counts as unset; without a home there is no user file.
    if (xdg != nullptr && xdg[0] == '/')
        where.userDir = std::string(xdg) + "/Quelmi";
    else if (home != nullptr && home[0] == '/')
        where.userDir = std::string(home) + "/.config/Quelmi";
    where.programDir = ExecutableDir();
    where.systemDir = "/etc/quelmi";
    return where;
}

std::string AppConfig::ChooseOverridePath(const Locations& where) {
    if (where.environmentSet) return where.environmentPath;
    // stat follows symbolic links, so a link to a regular file counts. A folder named quelmi.conf
    // is passed over and the next directory is tried.
    for (const std::string* dir : {&where.userDir, &where.programDir, &where.systemDir}) {
        if (dir->empty()) continue;
        std::string path = *dir + "/quelmi.conf";
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
    }
    return {};
}

std::string AppConfig::OverridePath() {
    return ChooseOverridePath(ProcessLocations());
}

const AppConfig& AppConfig::Get() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_config) {
        const std::string path = OverridePath();
        std::string text;
        std::ifstream in;
        if (!path.empty()) in.open(path, std::ios::binary);
        // A missing file is silent; for QUELMI_CONFIG that just means the build's values. Any
        // other open failure is reported on stderr. In both cases the defaults are used.
        if (!path.empty() && !in.is_open() && errno != ENOENT)
            std::fprintf(stderr, "quelmi: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
        if (in.is_open()) {
            std::ostringstream ss;
            ss << in.rdbuf();
            text = ss.str();
        }
        g_config = std::make_unique<AppConfig>(FromText(text));
    }
    return *g_config;
}

void AppConfig::Set(const AppConfig& config) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_config = std::make_unique<AppConfig>(config);
}
