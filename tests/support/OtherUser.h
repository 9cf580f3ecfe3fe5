#pragma once

#include <sys/types.h>

#include <QProcess>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

// A throwaway second local user of the machine, for the tests that show what
// another user can do to the program's files and sockets. Made with useradd and
// removed again with userdel (both need root); its commands run through setpriv.
class OtherUser {
public:
    OtherUser();
    ~OtherUser();
    OtherUser(const OtherUser&) = delete;
    OtherUser& operator=(const OtherUser&) = delete;

    // False (with the reason) when the user could not be made.
    bool Ok() const { return ok_; }
    const std::string& Error() const { return error_; }
    uid_t Uid() const { return uid_; }

    // Runs `argv` as the user and waits, bounded, for it to end; true on exit 0.
    bool Run(const QStringList& argv, int ms = 20000);
    // Starts `argv` as the user; it is ended (by its process id) with this object.
    QProcess* Start(const QStringList& argv);

private:
    QStringList AsUser(const QStringList& argv) const;

    std::string name_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    bool ok_ = false;
    std::string error_;
    std::vector<std::unique_ptr<QProcess>> running_;
};
