#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

// A bare SIP peer on a loopback UDP port: a hostile registrar or a stranger.
// Every datagram it receives is kept; `answer` (when set) is asked for the reply
// to each request and the reply is sent back to its source.
class SipPeer {
public:
    struct Datagram {
        std::string bytes;
        int fromPort = 0;
    };

    SipPeer() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return;
        socklen_t length = sizeof(address);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        const int big = 1 << 20;
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &big, sizeof(big));
    }
    ~SipPeer() {
        if (fd_ >= 0) ::close(fd_);
    }
    SipPeer(const SipPeer&) = delete;
    SipPeer& operator=(const SipPeer&) = delete;

    bool Ok() const { return port_ > 0; }
    int Port() const { return port_; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

    bool SendTo(int port, const std::string& bytes) const {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        return ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address),
                        sizeof(address)) == static_cast<ssize_t>(bytes.size());
    }

    // Reads what waits, answers the requests among it; returns how many arrived.
    int Poll() {
        int count = 0;
        std::string buffer(70000, '\0');
        for (;;) {
            sockaddr_in from{};
            socklen_t length = sizeof(from);
            const ssize_t n = ::recvfrom(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                         reinterpret_cast<sockaddr*>(&from), &length);
            if (n < 0) return count;
            ++count;
            Datagram d{buffer.substr(0, static_cast<std::size_t>(n)), ntohs(from.sin_port)};
            received.push_back(d);
            if (answer && d.bytes.rfind("SIP/2.0 ", 0) != 0) {
                const std::string reply = answer(d.bytes);
                if (!reply.empty()) SendTo(d.fromPort, reply);
            }
        }
    }

    // How many received datagrams start with `prefix` ("REGISTER ", "SIP/2.0 405").
    int Count(const std::string& prefix) const {
        int n = 0;
        for (const Datagram& d : received) n += d.bytes.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    bool AnyContains(const std::string& text) const {
        for (const Datagram& d : received) {
            if (d.bytes.find(text) != std::string::npos) return true;
        }
        return false;
    }

    // The lines of `message` whose header is `name` (as sent: full names).
    static std::vector<std::string> Lines(const std::string& message, const std::string& name) {
        std::vector<std::string> lines;
        std::size_t pos = 0;
        while (pos < message.size()) {
            std::size_t end = message.find("\r\n", pos);
            if (end == std::string::npos || end == pos) break;
            const std::string line = message.substr(pos, end - pos);
            if (line.rfind(name + ":", 0) == 0) lines.push_back(line);
            pos = end + 2;
        }
        return lines;
    }

    // A response to `request`: its Via lines, From, To (tagged), Call-ID, CSeq,
    // then `extra` header lines (each ending in CRLF), no body.
    static std::string Reply(const std::string& request, const std::string& statusLine,
                             const std::string& extra = "") {
        std::string reply = "SIP/2.0 " + statusLine + "\r\n";
        for (const std::string& via : Lines(request, "Via")) reply += via + "\r\n";
        for (const char* name : {"From", "To", "Call-ID", "CSeq"}) {
            for (const std::string& line : Lines(request, name)) {
                reply += line;
                if (std::string(name) == "To" && line.find(";tag=") == std::string::npos)
                    reply += ";tag=peer1";
                reply += "\r\n";
            }
        }
        return reply + extra + "Content-Length: 0\r\n\r\n";
    }

    // A request from this peer to user 10001 at `target` (host:port), with
    // `extra` header lines, the From display name, a To tag (in a dialog) and the
    // host its Via names.
    std::string Request(const std::string& method, const std::string& target, const std::string& extra = "",
                        const std::string& display = "\"20000\"", const std::string& toTag = "",
                        const std::string& viaHost = "127.0.0.1") {
        const std::string n = std::to_string(++serial_) + "-" + std::to_string(port_);
        const std::string me = "127.0.0.1:" + std::to_string(port_);
        return method + " sip:10001@" + target + " SIP/2.0\r\n" + "Via: SIP/2.0/UDP " + viaHost + ":" +
               std::to_string(port_) + ";rport;branch=z9hG4bKh" + n + "\r\n" + "Max-Forwards: 70\r\n" +
               "From: " + display + " <sip:20000@" + me + ">;tag=f" + n + "\r\n" + "To: <sip:10001@" +
               target + ">" + (toTag.empty() ? "" : ";tag=" + toTag) + "\r\n" + "Call-ID: hostile-" + n +
               "\r\n" + "CSeq: 1 " + method + "\r\n" + "Contact: <sip:20000@" + me + ">\r\n" + extra +
               "Content-Length: 0\r\n\r\n";
    }

    std::function<std::string(const std::string& request)> answer;
    std::vector<Datagram> received;

private:
    int fd_ = -1;
    int port_ = 0;
    int serial_ = 0;
};
