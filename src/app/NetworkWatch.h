#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QTimer>

class QSocketNotifier;

// Follows the machine's network through the kernel's routing socket: links going
// up and down, addresses and routes coming and going (the cable pulled, Wi-Fi
// lost, a VPN up or down, suspend and resume). It reports only what matters to
// the telephone: the network went away, came back, or was replaced by another one
// while reachable. The network counts as reachable while the machine has a
// default route on a live interface (up, with a carrier); it is another network
// when the interfaces of those routes or the IPv4 addresses of the live
// interfaces change.
class NetworkWatch : public QObject {
    Q_OBJECT
public:
    enum class Action { None, Lost, Back, Changed };

    // What a new report means after the last one. `mediumChanged`: the network
    // under the reachability changed (another link, address or route).
    static Action Decide(bool wasReachable, bool reachable, bool mediumChanged);

    // The interfaces that hold a default route, from the text of
    // /proc/net/route and /proc/net/ipv6_route (routes that are down, rejecting
    // or on the loopback interface do not count), sorted, each once.
    static QStringList DefaultRouteInterfaces(const QByteArray& ipv4Routes, const QByteArray& ipv6Routes);

    // A number that names the network: the default routes' interfaces and the
    // "interface/address" entries of the live IPv4 addresses, in any order.
    static int NetworkIdentity(const QStringList& defaultInterfaces, const QStringList& addresses);

    explicit NetworkWatch(QObject* parent = nullptr);
    ~NetworkWatch() override;

    // Opens the routing socket and takes the first report. False when the socket
    // cannot be had (then nothing is reported and the network is taken as reachable).
    bool Start();
    bool Reachable() const { return reachable_; }

    // One report: reachable or not, and the network's identity (any number; a
    // change counts). Start() feeds the machine's reports here.
    void Feed(bool reachable, int medium);

signals:
    void reachableChanged(bool reachable);
    void networkChanged();

private:
    void OnSocketReadable();
    // Reads the routes and addresses now and feeds them.
    void Refresh();

    bool reachable_ = true;
    int medium_ = -1;
    int socket_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QTimer settle_;  // one look after a burst of kernel messages
};
