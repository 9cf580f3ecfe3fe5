#pragma once

#include <string>

#include "service/ServiceTypes.h"

// What the update page shows after a version check.
struct UpdateOutcome {
    enum Kind { Failed, Current, NewVersion };
    Kind kind = Failed;
    std::string statusText;       // 1141: the failure reason, or "已经是最新版本，无需更新"
    std::string versionText;      // 1142: "发现新版本：" and the offered version
    std::string descriptionText;  // 1336
};

namespace UpdateCheck {

// The status text the page sets before each check and shows when current.
extern const char kCurrentText[];

// True when `offered` sorts after `current` byte by byte: the first differing byte
// decides, and a text that is a prefix of the other is the smaller one. So
// "1.0.0.10" is not newer than "1.0.0.9".
bool IsNewerVersion(const std::string& offered, const std::string& current);

// The page's result for a CheckVersion status, its reason and reply against the
// program's own version.
UpdateOutcome Evaluate(int status, const std::string& reason, const VersionInfo& info,
                       const std::string& programVersion);

}  // namespace UpdateCheck
