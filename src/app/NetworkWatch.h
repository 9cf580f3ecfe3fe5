#pragma once

#include <QObject>

// Follows the machine's network through the platform's reachability report
// (NetworkManager, or GLib's monitor): the cable pulled, Wi-Fi lost, a VPN up or
// down, suspend and resume. It reports only what matters to the telephone: the
// network went away, came back, or was replaced by another one while reachable.
class NetworkWatch : public QObject {
    Q_OBJECT
public:
    enum class Action { None, Lost, Back, Changed };

    // What a new report means after the last one. `mediumChanged`: the kind of
    // link changed (cable, Wi-Fi, mobile) while the reachability stayed.
    static Action Decide(bool wasReachable, bool reachable, bool mediumChanged);

    explicit NetworkWatch(QObject* parent = nullptr);

    // Loads the platform's report. False when there is none (then nothing is
    // reported and the network is taken as reachable).
    bool Start();
    bool Reachable() const { return reachable_; }

    // One report: reachable or not, and the link's kind (any number; a change
    // counts). Start() feeds the platform's reports here.
    void Feed(bool reachable, int medium);

signals:
    void reachableChanged(bool reachable);
    void networkChanged();

private:
    bool reachable_ = true;
    int medium_ = -1;
};
