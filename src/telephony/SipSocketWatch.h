#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "telephony/SipFilter.h"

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
//
// Once Filter is called, every datagram is screened (SipFilter) before the engine
// may read it: Screen peeks at the head of the socket's queue and consumes what
// the engine must not see, answering it where the filter says so. The engine
// reads its socket only inside its tick, on this same thread, so a datagram
// screened here is the one the engine reads next: the tick screens first.
// The watched sockets are made exclusive (no address or port reuse), so no
// other program can bind the engine's port while it is open.
class SipSocketWatch : public QObject {
public:
    static constexpr int kMaxWakeupsPerResume = 16;
    // Redirects of a registration to the server itself let through in a row; the
    // rest are consumed (the engine would follow them without end).
    static constexpr int kMaxRedirects = 3;
    // The most datagrams consumed in one Screen, so a flood cannot hold the thread.
    static constexpr int kMaxScreenedPerCall = 256;

    using FilteredHandler = std::function<void(const SipFilter::Verdict&)>;

    explicit SipSocketWatch(std::function<void()> onReadable, QObject* parent = nullptr);
    ~SipSocketWatch() override;

    // Watches the UDP sockets bound to local `port`; 0 stops watching. Looks again
    // only when the port changed or a watched socket is no longer the same one.
    void Watch(int port);
    void Stop();
    // Called on every timer tick: allows wake-ups again.
    void Resume();

    // Screens every datagram from now on: only `server` reaches the engine (a
    // server of port 0 lets nothing through). `onFiltered` hears of each
    // datagram kept from the engine.
    void Filter(const SipFilter::Peer& server, FilteredHandler onFiltered = {});
    // Consumes what waits at the head of the sockets and must not reach the
    // engine. True when a datagram for the engine waits. Without Filter: true.
    bool Screen();
    // What the last datagram let through was ("INVITE", "200 REGISTER"); empty
    // when none since the last call.
    std::string TakeLastPassed();

    int Port() const { return port_; }
    std::vector<int> Descriptors() const;

    // This process's UDP sockets bound to local `port` (IPv4 or IPv6).
    static std::vector<int> FindUdpSockets(int port);
    // Another socket than this process's `own` ones is bound to local UDP `port`
    // (another program shares the port and may read its traffic).
    static bool HeldByOthers(int port, const std::vector<int>& own);

private:
    struct Watched;
    bool StillTheSame() const;
    void OnActivated();

    bool ScreenOne(int fd, bool* pass);

    std::function<void()> onReadable_;
    bool filtering_ = false;
    SipFilter::Peer server_;
    FilteredHandler onFiltered_;
    int redirects_ = 0;
    std::string lastPassed_;
    int port_ = 0;
    std::vector<std::unique_ptr<Watched>> watched_;
    int wakeups_ = 0;
};
