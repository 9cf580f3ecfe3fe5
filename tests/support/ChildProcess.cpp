/*
 * Forks and execs test helper programs, then stops them by process id. Start builds a
 * null-terminated argument array before forking and applies Options only in the child; End and
 * Exited both reap the child, so a caller must not wait on it again.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QThread>
#include <cstdlib>

namespace ChildProcess {

pid_t Start(const std::vector<std::string>& argv, const Options& options) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died between fork and prctl, the death signal would never fire, so the
        // child quits with 127 rather than outlive it.
        if (::getppid() != parent) ::_exit(127);
        if (options.closeInChild >= 0) ::close(options.closeInChild);
        for (const std::string& e : options.env) ::putenv(const_cast<char*>(e.c_str()));
        if (!options.log.empty()) {
            const int null = ::open("/dev/null", O_RDWR);
            const int out = ::open(options.log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (null >= 0) ::dup2(null, 0);
            if (out >= 0) {
                ::dup2(out, 1);
                ::dup2(out, 2);
            }
        }
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

void End(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    QDeadlineTimer deadline(5000);
    // Polls every 20 ms; a reap or an error ends the loop, and after 5000 ms it sends SIGKILL and
    // reaps with a blocking wait.
    while (::waitpid(pid, nullptr, WNOHANG) == 0) {
        if (deadline.hasExpired()) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            break;
        }
        QThread::msleep(20);
    }
    pid = -1;
}

bool Exited(pid_t pid) {
    return ::waitpid(pid, nullptr, WNOHANG) == pid;
}

}  // namespace ChildProcess
