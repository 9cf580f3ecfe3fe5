/*
 * Writes a PulseAudio client configuration into the user's run-time folder and points
 * PULSE_CLIENTCONFIG at it. The file includes the system configuration, then the user's own when
 * one exists, then turns shared memory off.
 */
#include "telephony/SoundClientConfig.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>

#include "app/DataPaths.h"

namespace SoundClientConfig {

std::string Use(std::string* problem) {
    // Once set, even by an earlier call here, the variable wins, so a second call returns the same
    // path without rewriting the file.
    if (qEnvironmentVariableIsSet("PULSE_CLIENTCONFIG"))
        return qEnvironmentVariable("PULSE_CLIENTCONFIG").toStdString();
    const std::string dir = DataPaths::RuntimeDir(problem);
    // An empty folder path ends here with an empty result; `problem` keeps whatever RuntimeDir put
    // in it.
    if (dir.empty()) return std::string();
    const std::string path = dir + "/" + kFileName;
    std::string text = ".include /etc/pulse/client.conf\n";
    const QString user =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/pulse/client.conf";
    if (QFile::exists(user)) text += ".include " + user.toStdString() + "\n";
    text += "disable-shm = yes\n";

    // The folder is the user's alone; still, never write through a link or into a
    // file somebody else owns.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *problem = "sound client configuration: " + path + ": " + std::strerror(errno);
        return std::string();
    }
    struct stat st {};
    // Each step runs only after the previous one succeeds. The file must be a regular file owned
    // by the effective user, its mode is forced to 0600 in case it already existed with another,
    // it is emptied, and it is written in a single call. A short write counts as failure.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
              ::fchmod(fd, 0600) == 0 && ::ftruncate(fd, 0) == 0 &&
              ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // errno is saved before close, which may change it.
    const int error = errno;
    // close always runs, and a failed close also fails the result.
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        *problem = "sound client configuration: cannot write " + path + ": " + std::strerror(error);
        return std::string();
    }
    qputenv("PULSE_CLIENTCONFIG", QFile::encodeName(QString::fromStdString(path)));
    return path;
}

}  // namespace SoundClientConfig
