#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A tiny misbehaving HTTP server on 127.0.0.1 for failure tests: it answers every
// connection with the same raw bytes, or accepts and never answers, or closes at
// once. It records every request it reads (head and body).
class RawHttpServer {
public:
    enum class Mode { Reply, Silent, Close };

    RawHttpServer();
    ~RawHttpServer();
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    bool Start();
    void Stop();

    void SetMode(Mode mode);
    void SetReply(std::string raw);  // also switches to Mode::Reply

    int Port() const { return port_; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

    std::vector<std::string> Requests() const;
    size_t RequestCount() const;
    // The request target of the request line of request `index` ("/path?query").
    std::string Target(size_t index) const;

    // A complete response with Content-Length and "Connection: close".
    static std::string Response(int status, const std::string& reasonPhrase, const std::string& contentType,
                                const std::string& body, const std::string& extraHeaders = std::string());
    static std::string Json(const std::string& body) { return Response(200, "OK", "application/json", body); }

    // A loopback port on which nothing listens (bound once, then closed).
    static int ClosedPort();

private:
    void Run();
    std::string ReadRequest(int fd) const;

    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    Mode mode_ = Mode::Reply;
    std::string reply_;
    std::vector<std::string> requests_;
    std::vector<int> held_;
};
