/*
 * Runs a one-thread loopback TCP server for HTTP failure tests. Start binds a kernel-chosen port
 * and launches Run, which polls the listening socket together with a wake pipe and serves one
 * connection at a time. Depending on the current mode, a connection is closed unread, or one
 * request is read with ReadRequest and the socket is then either held open or sent the canned
 * reply. Mode, reply, recorded requests and held sockets are shared with the test thread under
 * mutex_. Stop wakes and joins the thread before closing any descriptor, and it can be called more
 * than once.
 */
#include "RawHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// Caps the bytes kept per request; the check runs before each read, so the result can overshoot by
// less than one 4096-byte buffer.
constexpr size_t kMaxRequest = 256 * 1024;
// Each poll waits at most this long, so a client that stops sending ends the read with whatever
// arrived.
constexpr int kReadTimeoutMs = 5000;

// Port 0 lets the kernel pick a free port, which getsockname then reads back. On any failure the
// socket is closed, -1 is returned and *port is left unchanged.
int ListenOnLoopback(int* port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 16) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

// MSG_NOSIGNAL keeps a peer that has already closed from raising SIGPIPE. Partial sends are
// retried, and an error or a zero return silently abandons the rest.
void WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

}  // namespace

RawHttpServer::RawHttpServer() = default;

RawHttpServer::~RawHttpServer() {
    Stop();
}

bool RawHttpServer::Start() {
    listenFd_ = ListenOnLoopback(&port_);
    // The thread starts only when both the socket and the wake pipe exist; on failure Stop still
    // closes whatever was opened.
    if (listenFd_ < 0 || pipe2(wakeFds_, O_CLOEXEC) != 0) return false;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void RawHttpServer::Stop() {
    if (thread_.joinable()) {
        // Run polls with no timeout, so the flag alone would not be seen; the byte on the wake
        // pipe makes poll return.
        stop_ = true;
        char byte = 1;
        (void)!write(wakeFds_[1], &byte, 1);
        thread_.join();
    }
    // Joining first guarantees Run no longer touches these descriptors. Closing the held Silent
    // connections is what finally ends a client still waiting for an answer.
    std::lock_guard<std::mutex> lock(mutex_);
    for (int fd : held_) close(fd);
    held_.clear();
    for (int* fd : {&listenFd_, &wakeFds_[0], &wakeFds_[1]}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

void RawHttpServer::SetMode(Mode mode) {
    std::lock_guard<std::mutex> lock(mutex_);
    mode_ = mode;
}

void RawHttpServer::SetReply(std::string raw) {
    std::lock_guard<std::mutex> lock(mutex_);
    reply_ = std::move(raw);
    mode_ = Mode::Reply;
}

std::vector<std::string> RawHttpServer::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

size_t RawHttpServer::RequestCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_.size();
}

std::string RawHttpServer::Target(size_t index) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // An out-of-range index, or a request line without two spaces, yields an empty string.
    if (index >= requests_.size()) return std::string();
    const std::string& request = requests_[index];
    size_t first = request.find(' ');
    size_t second = request.find(' ', first + 1);
    if (first == std::string::npos || second == std::string::npos) return std::string();
    // For "GET /a?b=1 HTTP/1.1", first is 3 and second is 10, giving substr(4, 6) = "/a?b=1".
    return request.substr(first + 1, second - first - 1);
}

std::string RawHttpServer::Response(int status, const std::string& reasonPhrase,
                                    const std::string& contentType, const std::string& body,
                                    const std::string& extraHeaders) {
    // extraHeaders must be complete lines, each ending in CRLF, because the blank line follows it
    // directly.
    return "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase + "\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" + extraHeaders +
           "\r\n" + body;
}

int RawHttpServer::ClosedPort() {
    int port = 0;
    // The port is free again once this returns; if binding fails the result is 0.
    int fd = ListenOnLoopback(&port);
    if (fd >= 0) close(fd);
    return port;
}

std::string RawHttpServer::ReadRequest(int fd) const {
    std::string data;
    char buffer[4096];
    size_t expected = std::string::npos;
    while (data.size() < kMaxRequest && (expected == std::string::npos || data.size() < expected)) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, kReadTimeoutMs) <= 0) break;
        ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0) break;
        data.append(buffer, static_cast<size_t>(n));
        size_t headEnd = data.find("\r\n\r\n");
        if (headEnd != std::string::npos && expected == std::string::npos) {
            size_t length = 0;
            std::string head = data.substr(0, headEnd);
            // Lower-casing the head lets the header match case-insensitively. The search starts
            // with CRLF, so the request line itself never matches.
            for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            size_t at = head.find("\r\ncontent-length:");
            // 17 is the length of "\r\ncontent-length:", and strtoul skips the spaces after the
            // colon.
            if (at != std::string::npos) length = std::strtoul(head.c_str() + at + 17, nullptr, 10);
            // The body ends after the blank line plus Content-Length bytes; with head end at 100
            // and length 12, reading stops at 116. Without the header the body is taken as empty.
            expected = headEnd + 4 + length;
        }
    }
    return data;
}

void RawHttpServer::Run() {
    while (!stop_) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
        // A failed poll, such as one interrupted by a signal, just retries.
        if (poll(fds, 2, -1) <= 0) continue;
        if (fds[1].revents != 0) break;
        int client = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        Mode mode;
        std::string reply;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            mode = mode_;
            reply = reply_;
        }
        // Close mode records nothing, because the request is never read.
        if (mode == Mode::Close) {
            close(client);
            continue;
        }
        std::string request = ReadRequest(client);
        // This lock stays held until the iteration ends, so Set calls wait while a reply is being
        // written.
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
        if (mode == Mode::Silent) {
            held_.push_back(client);
        } else {
            WriteAll(client, reply);
            // Shutting down the write side signals end of stream to the client before the socket
            // is closed.
            shutdown(client, SHUT_WR);
            close(client);
        }
    }
}
