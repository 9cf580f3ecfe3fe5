/*
 * Works out and prepares the program's folders on disk. Data and account folders come from the
 * documents folder and an account id made fit to be a single folder name, and CreateFolder builds
 * them along with their parents. The permission helpers work from lstat, so symbolic links are
 * never followed. RuntimeDir tries XDG_RUNTIME_DIR, then a per-uid folder in the temporary folder,
 * then the cache folder, and collects the reason each one was refused.
 */
#include "app/DataPaths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QStandardPaths>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace DataPaths {

namespace {

std::string ModeText(mode_t mode) {
    char text[8];
    // Permission and special bits only, as four octal digits: a folder with mode 040755 gives
    // "0755".
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

void Narrow(const std::string& path, int depth, std::vector<std::string>* report) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode) || st.st_uid != ::geteuid()) return;
    // Group and other bits are cleared, while the owner's bits and the setuid, setgid and sticky
    // bits stay. For example, 0755 becomes 0700 and 01777 becomes 01700.
    if ((st.st_mode & 077) != 0) {
        const mode_t narrowed = st.st_mode & 07700;
        if (::chmod(path.c_str(), narrowed) == 0) {
            report->push_back("narrowed to its owner: " + path + " (was " + ModeText(st.st_mode) + ", now " +
                              ModeText(narrowed) + ")");
        } else {
            report->push_back("cannot narrow to its owner: " + path + " (" + ModeText(st.st_mode) +
                              "): " + std::strerror(errno));
        }
    }
    // Depth 0 narrows path alone, and each level down uses up one. A folder that cannot be opened
    // is skipped without a report.
    if (!S_ISDIR(st.st_mode) || depth <= 0) return;
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        Narrow(path + "/" + name, depth - 1, report);
    }
    ::closedir(dir);
}

// True when `path` is a real folder (not a link) of this user that nobody else
// may write into; the reason otherwise.
bool IsPrivateFolder(const std::string& path, std::string* why) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        *why = path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *why = path + " is not a folder";
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        *why = path + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
        return false;
    }
    // Only write bits for group or others disqualify the folder, so a 0755 folder passes this
    // test.
    if ((st.st_mode & 022) != 0) {
        *why = path + " may be written by others (" + ModeText(st.st_mode) + ")";
        return false;
    }
    return true;
}

// `path` made exclusively with mode 0700, or found as such a folder of the user's.
bool MakePrivateFolder(const std::string& path, std::string* why) {
    // EEXIST is accepted because whatever exists is checked next. It must be the user's own real
    // folder that no one else can write into.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        *why = path + ": " + std::strerror(errno);
        return false;
    }
    if (!IsPrivateFolder(path, why)) return false;
    struct stat st {};
    // Read and search bits left for group or others, as on a found 0755 folder, are removed as
    // well.
    if (::lstat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) {
        *why = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

std::string DataDir() {
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty()) return "/Quelmi";
    return docs.toStdString() + "/Quelmi";
}

std::string AccountFolderName(const std::string& accountId) {
    bool plain = !accountId.empty();
    bool onlyDots = true;
    for (unsigned char c : accountId) {
        // Example: "." and ".." are only dots, and "a/b" holds a separator, so they become
        // "account-2e", "account-2e2e" and "account-612f62". "12345" is kept as it is, and an
        // empty id gives "account-".
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) plain = false;
        if (c != '.') onlyDots = false;
    }
    if (plain && !onlyDots) return accountId;
    static const char kHex[] = "0123456789abcdef";
    std::string name = "account-";
    for (unsigned char c : accountId) {
        name += kHex[c >> 4];
        name += kHex[c & 0x0F];
    }
    return name;
}

std::string UserDir(const std::string& dataDir, const std::string& accountId) {
    return dataDir + "/" + AccountFolderName(accountId);
}

// The search for slashes starts at the second character, so the root "/" is never passed to mkdir.
// "/home/u/Docs/Quelmi" makes "/home", "/home/u" and "/home/u/Docs" in turn, and each failure is
// ignored.
void CreateFolder(const std::string& path) {
    // The documents folder itself may not exist yet on a new desktop account:
    // create the missing parents too.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        ::mkdir(path.substr(0, slash).c_str(), 0700);
    }
    ::mkdir(path.c_str(), 0700);
}

// The mask belongs to the whole process, so from this call on it covers every thread and every
// library that creates files.
void RestrictNewFiles() {
    ::umask(077);
}

std::vector<std::string> NarrowToOwner(const std::string& path, int depth) {
    std::vector<std::string> report;
    Narrow(path, depth, &report);
    return report;
}

std::string RuntimeDir(std::string* problem) {
    std::string why;
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg != nullptr && xdg[0] == '/') {
        // XDG_RUNTIME_DIR is only checked, never created or chmodded. A relative value is ignored.
        if (IsPrivateFolder(xdg, &why)) return xdg;
        why = "XDG_RUNTIME_DIR not used: " + why;
    }
    // The name carries the effective uid, so each user looks for a different name in a shared
    // temporary folder.
    const std::string temp = QDir::tempPath().toStdString() + "/quelmi-" + std::to_string(::geteuid());
    std::string tempWhy;
    if (MakePrivateFolder(temp, &tempWhy)) return temp;
    why += (why.empty() ? "" : "; ") + tempWhy;

    // The name in the temporary folder is taken (another user may have made it
    // first): the user's own cache folder instead.
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    std::string base;
    if (cache != nullptr && cache[0] == '/') {
        base = cache;
    } else if (home != nullptr && home[0] == '/') {
        base = std::string(home) + "/.cache";
    }
    if (!base.empty()) {
        CreateFolder(base + "/Quelmi");
        std::string cacheWhy;
        if (MakePrivateFolder(base + "/Quelmi/run", &cacheWhy)) return base + "/Quelmi/run";
        why += "; " + cacheWhy;
    }
    if (problem != nullptr) *problem = "no private run-time folder: " + why;
    return std::string();
}

}  // namespace DataPaths
