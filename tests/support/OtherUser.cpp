/*
 * Makes a temporary local user, named from this process id, with useradd (retrying while another
 * test holds the user database) and removes it in the destructor with userdel. Commands run as
 * that user go through setpriv with the prefix AsUser builds. Run waits for its command, while
 * Start hands back a process that this object owns and kills before the user is deleted.
 */
#include "OtherUser.h"

#include <pwd.h>
#include <unistd.h>

namespace {

// Merges stdout and stderr so `output` carries the tool's own error text; a tool not done within
// the bounds is killed and counts as failed.
bool RunTool(const QString& program, const QStringList& args, std::string* output) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    const bool ended = p.waitForStarted(10000) && p.waitForFinished(20000);
    if (!ended) {
        p.kill();
        p.waitForFinished(5000);
    }
    *output = p.readAll().toStdString();
    return ended && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

}  // namespace

// The process id in the name keeps tests running in separate processes from asking useradd for the
// same user.
OtherUser::OtherUser() : name_("qtu" + std::to_string(::getpid())) {
    if (::geteuid() != 0) {
        error_ = "making a second local user needs root";
        return;
    }
    // Tests running side by side may hold the user database's lock for a moment.
    std::string output;
    bool made = false;
    // Up to ten attempts, 300 ms apart; on failure `error_` holds the output of the last one.
    for (int attempt = 0; attempt < 10 && !made; ++attempt) {
        if (attempt > 0) ::usleep(300 * 1000);
        made = RunTool("useradd",
                       {"--system", "--no-create-home", "--shell", "/usr/sbin/nologin", "--user-group",
                        QString::fromStdString(name_)},
                       &output);
    }
    if (!made) {
        error_ = "useradd failed: " + output;
        return;
    }
    const passwd* entry = ::getpwnam(name_.c_str());
    if (entry == nullptr) {
        error_ = "the new user is unknown";
        return;
    }
    uid_ = entry->pw_uid;
    gid_ = entry->pw_gid;
    ok_ = true;
}

OtherUser::~OtherUser() {
    // Ends the user's running processes before userdel is tried, with the same ten retries.
    for (auto& p : running_) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
    running_.clear();
    std::string output;
    for (int attempt = 0; attempt < 10 && ok_; ++attempt) {
        if (RunTool("userdel", {QString::fromStdString(name_)}, &output)) break;
        ::usleep(300 * 1000);
    }
}

// For uid 999 and gid 999 this gives "--reuid=999 --regid=999 --clear-groups -- argv…"; the "--"
// stops setpriv from reading options out of `argv`.
QStringList OtherUser::AsUser(const QStringList& argv) const {
    return QStringList{"--reuid=" + QString::number(uid_), "--regid=" + QString::number(gid_),
                       "--clear-groups", "--"} +
           argv;
}

bool OtherUser::Run(const QStringList& argv, int ms) {
    QProcess p;
    p.start("setpriv", AsUser(argv));
    const bool ended = p.waitForStarted(10000) && p.waitForFinished(ms);
    if (!ended) {
        p.kill();
        p.waitForFinished(5000);
    }
    return ended && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QProcess* OtherUser::Start(const QStringList& argv) {
    // The process stays in `running_`, so the returned pointer lasts as long as this object.
    running_.push_back(std::make_unique<QProcess>());
    QProcess* p = running_.back().get();
    p->start("setpriv", AsUser(argv));
    p->waitForStarted(10000);
    return p;
}
