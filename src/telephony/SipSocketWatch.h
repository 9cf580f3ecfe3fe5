#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;

// Wakes the engine as soon as a SIP datagram waits on its UDP socket, instead of
// at the next tick of its timer: each answer of a call being set up (the digest
// challenge, 180, 200) is read when it arrives. The engine owns the socket; it is
// found by its local port among this process's open descriptors and looked for
// again whenever it may have been replaced (Watch with the port in use now).
//
// The engine reads one datagram per iteration, so a socket with several waiting
// wakes it once for each; a socket that stays readable without being read (the
// engine no longer polls it) is left alone until the next Resume.
class SipSocketWatch : public QObject {
public:
    static constexpr int kMaxWakeupsPerResume = 16;

    explicit SipSocketWatch(std::function<void()> onReadable, QObject* parent = nullptr);
    ~SipSocketWatch() override;

    // Watches the UDP sockets bound to local `port`; 0 stops watching. Looks again
    // only when the port changed or a watched socket is no longer the same one.
    void Watch(int port);
    void Stop();
    // Called on every timer tick: allows wake-ups again.
    void Resume();

    int Port() const { return port_; }
    std::vector<int> Descriptors() const;

    // This process's UDP sockets bound to local `port` (IPv4 or IPv6).
    static std::vector<int> FindUdpSockets(int port);

private:
    struct Watched;
    bool StillTheSame() const;
    void OnActivated();

    std::function<void()> onReadable_;
    int port_ = 0;
    std::vector<std::unique_ptr<Watched>> watched_;
    int wakeups_ = 0;
};
