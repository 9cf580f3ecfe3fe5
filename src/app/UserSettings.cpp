/*
 * Reads and writes the account's area code; Load must run first to set the path, or SaveAreaCode
 * keeps the value only in memory.
 */
#include "app/UserSettings.h"

#include <fcntl.h>
#include <unistd.h>

#include "app/IniFile.h"

void UserSettings::Load(const std::string& path) {
    iniPath = path;
    if (::access(path.c_str(), F_OK) == 0) {
        areaCode = IniFile::Read(path, "user", "areaCode");
        return;
    }
    // O_EXCL creates the file, with mode 0600, only while it is still absent.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    areaCode.clear();
    IniFile::Write(path, "user", "areaCode", "");
}

bool UserSettings::SaveAreaCode(const std::string& value) {
    if (!iniPath.empty() && !IniFile::Write(iniPath, "user", "areaCode", value)) return false;
    areaCode = value;
    return true;
}
