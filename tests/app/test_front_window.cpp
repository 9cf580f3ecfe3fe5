// The front window's socket: only its own user may open it, and a request from
// another user's process is not acted on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "TempHome.h"
#include "app/SingleInstance.h"

namespace {

// Connects to `path` and sends `request`; the reply's first bytes, or
// "refused" when the connection could not be made.
std::string Ask(const std::string& path, const std::string& request = "raise\n") {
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
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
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

// What a start sends and what the window does with it: a well-formed request is
// answered and hands on the token it carries; anything else is neither.
TEST(FrontWindowSocket, ARequestHandsOnTheActivationTokenOfTheStart) {
    struct Case {
        std::string request;
        bool answered;
        QString token;
    };
    const std::string longest(255, 'a');
    const Case cases[] = {
        {"raise\n", true, ""},
        {"raise 9f3c_TIME1234\n", true, "9f3c_TIME1234"},
        {"raise " + longest + "\n", true, QString::fromStdString(longest)},
        {"raise " + longest + "a\n", false, ""},
        {"raise two words\n", false, ""},
        {"raise \x01\n", false, ""},
        {"raise \n", false, ""},
        {"raised\n", false, ""},
    };
    TempHome home;
    FrontWindowMarker marker;
    QSignalSpy raised(&marker, &FrontWindowMarker::raiseRequested);
    ASSERT_TRUE(marker.Set());
    const std::string path = SingleInstance::ServerName().toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        raised.clear();
        std::string reply;
        std::atomic<bool> done{false};
        std::thread asker([&] {
            reply = Ask(path, c.request);
            done = true;
        });
        // The marker serves from the event loop.
        EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 5000));
        asker.join();
        EXPECT_EQ(reply, c.answered ? "ok\n" : "");
        ASSERT_EQ(raised.count(), c.answered ? 1 : 0);
        if (c.answered) {
            EXPECT_EQ(raised.at(0).at(0).toString(), c.token);
        }
    }
}

// A start with an activation token still raises a running copy that knows only
// the plain request: that copy closes the connection on the longer one, and is
// asked again without the token.
TEST(FrontWindowSocket, AStartWithATokenRaisesAnOlderCopy) {
    TempHome home;
    const int lock = ::open(SingleInstance::LockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);  // "the running copy" holds the lock
    const std::string path = SingleInstance::ServerName().toStdString();
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    std::vector<std::string> requests;
    std::thread olderCopy([&] {
        for (int served = 0; served < 2; ++served) {
            pollfd p = {listener, POLLIN, 0};
            if (::poll(&p, 1, 5000) != 1) return;
            const int fd = ::accept(listener, nullptr, nullptr);
            std::string line;
            char c = 0;
            while (line.size() < 64 && ::recv(fd, &c, 1, 0) == 1 && c != '\n') line += c;
            requests.push_back(line);
            const bool known = line == "raise";
            if (known) ::send(fd, "ok\n", 3, MSG_NOSIGNAL);
            ::close(fd);
            if (known) return;
        }
    });
    qputenv("XDG_ACTIVATION_TOKEN", "token-1");
    const SingleInstance::Outcome outcome = SingleInstance::Acquire({3000, 3000});
    qunsetenv("XDG_ACTIVATION_TOKEN");
    olderCopy.join();
    ::close(listener);
    ::close(lock);
    EXPECT_EQ(outcome, SingleInstance::Outcome::RaisedOther);
    EXPECT_EQ(requests, (std::vector<std::string>{"raise token-1", "raise"}));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
