/*
 * Turns a CheckVersion reply into what the update page shows, ordering versions by plain byte
 * comparison.
 */
#include "service/UpdateCheck.h"

namespace UpdateCheck {

const char kCurrentText[] = "已经是最新版本，无需更新";

bool IsNewerVersion(const std::string& offered, const std::string& current) {
    // std::string compares through char_traits<char>, which orders bytes as unsigned char.
    return offered.compare(current) > 0;
}

UpdateOutcome Evaluate(int status, const std::string& reason, const VersionInfo& info,
                       const std::string& programVersion) {
    UpdateOutcome outcome;
    // A nonzero status wins over the reply's contents, and its reason becomes the status text.
    if (status != 0) {
        outcome.kind = UpdateOutcome::Failed;
        outcome.statusText = reason;
        return outcome;
    }
    // An offered version that equals or sorts before the program's version counts as current.
    if (!IsNewerVersion(info.version, programVersion)) {
        outcome.kind = UpdateOutcome::Current;
        outcome.statusText = kCurrentText;
        return outcome;
    }
    outcome.kind = UpdateOutcome::NewVersion;
    outcome.statusText = kCurrentText;
    outcome.versionText = "发现新版本：" + info.version;
    outcome.descriptionText = info.description;
    return outcome;
}

}  // namespace UpdateCheck
