// The front window's socket: only its own user may open it, and a request from
// another user's process is not acted on.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <cstring>
#include <thread>

#include "TempHome.h"
#include "app/SingleInstance.h"

namespace {

// Connects to `path` and sends a raise request; the reply's first bytes, or
// "refused" when the connection could not be made.
std::string Ask(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0) ::close(fd);
        return "refused";
    }
    timeval wait = {3, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ::send(fd, "raise\n", 6, MSG_NOSIGNAL);
    char reply[8] = {};
    const ssize_t n = ::recv(fd, reply, sizeof reply - 1, 0);
    ::close(fd);
    return n > 0 ? std::string(reply, size_t(n)) : std::string();
}

TEST(FrontWindowSocket, OnlyItsOwnUserIsAnswered) {
    TempHome home;
    FrontWindowMarker marker;
    QSignalSpy raised(&marker, &FrontWindowMarker::raiseRequested);
    ASSERT_TRUE(marker.Set());
    const std::string path = SingleInstance::ServerName().toStdString();
    struct stat info = {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The same user: answered (the marker answers from the event loop).
    std::string reply;
    std::thread asker([&] { reply = Ask(path); });
    EXPECT_TRUE(raised.wait(5000));
    asker.join();
    EXPECT_EQ(reply, "ok\n");

    // Another user (only root can become one). The folder and the socket are
    // opened to it here, so that only the check of the peer's user stands in its way.
    if (::getuid() != 0) GTEST_SKIP() << "not root: no other user to ask from";
    ASSERT_EQ(::chmod(home.Path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0777), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        ::_exit(Ask(path) == "ok\n" ? 1 : 0);
    }
    int status = 0;
    for (int i = 0; i < 100 && ::waitpid(child, &status, WNOHANG) == 0; ++i) QTest::qWait(50);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(raised.count(), 1);
    marker.Remove();
    EXPECT_NE(::access(path.c_str(), F_OK), 0);  // no dead name left behind
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
