#include "app/DataPaths.h"

#include <sys/stat.h>

#include <QStandardPaths>

namespace DataPaths {

std::string DataDir() {
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty()) return "/Quelmi";
    return docs.toStdString() + "/Quelmi";
}

std::string AccountFolderName(const std::string& accountId) {
    bool plain = !accountId.empty();
    bool onlyDots = true;
    for (unsigned char c : accountId) {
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

void CreateFolder(const std::string& path) {
    // The documents folder itself may not exist yet on a new desktop account:
    // create the missing parents too.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        ::mkdir(path.substr(0, slash).c_str(), 0700);
    }
    ::mkdir(path.c_str(), 0700);
}

}  // namespace DataPaths
