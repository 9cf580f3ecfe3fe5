#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// An HTTP error page as a web server in front of the service sends it.
inline constexpr char kHttpErrorPage[] =
    "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n"
    "<html><body><h1>500 Internal Server Error</h1></body></html>";

// A loopback HTTP server that answers each request with the JSON body of the first
// route whose path occurs in the request line (404 when none does); a route's
// answer that starts with "HTTP/" is sent as the complete reply (an error page). It serves on a
// thread of its own, so that the blocking requests of the GUI thread get answers.
class ScriptedServer {
public:
    explicit ScriptedServer(std::vector<std::pair<std::string, std::string>> routes)
        : routes_(std::move(routes)) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd_, 8) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~ScriptedServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) close(fd_);
    }
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    // "http://127.0.0.1:PORT/", or empty when the server could not listen.
    std::string Url() const {
        return port_ == 0 ? std::string() : "http://127.0.0.1:" + std::to_string(port_) + "/";
    }

private:
    void Serve() {
        while (!stop_) {
            pollfd waiting{fd_, POLLIN, 0};
            if (poll(&waiting, 1, 50) <= 0) continue;
            const int client = accept(fd_, nullptr, nullptr);
            if (client < 0) continue;
            std::string request;
            char buffer[4096];
            for (int reads = 0; reads < 100 && request.find("\r\n\r\n") == std::string::npos; ++reads) {
                pollfd readable{client, POLLIN, 0};
                if (poll(&readable, 1, 1000) <= 0) break;
                const ssize_t got = read(client, buffer, sizeof(buffer));
                if (got <= 0) break;
                request.append(buffer, static_cast<size_t>(got));
            }
            const std::string line = request.substr(0, request.find("\r\n"));
            std::string status = "404 Not Found";
            std::string body = "{}";
            for (const auto& [path, json] : routes_) {
                if (line.find(path) != std::string::npos) {
                    status = "200 OK";
                    body = json;
                    break;
                }
            }
            // A route's answer that starts with "HTTP/" is the whole reply, as it is.
            const std::string reply =
                body.rfind("HTTP/", 0) == 0
                    ? body
                    : "HTTP/1.1 " + status +
                          "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\n\r\n" + body;
            for (size_t sent = 0; sent < reply.size();) {
                const ssize_t wrote = write(client, reply.data() + sent, reply.size() - sent);
                if (wrote <= 0) break;
                sent += static_cast<size_t>(wrote);
            }
            close(client);
        }
    }

    std::vector<std::pair<std::string, std::string>> routes_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
