#include "NetworkWatch.h"

#include <QNetworkInformation>

namespace {
// Only a report of no network at all counts as unreachable: "local only" may be
// all a VPN or a company network shows, and the SIP server may sit behind it.
bool IsReachable(QNetworkInformation::Reachability reachability) {
    return reachability != QNetworkInformation::Reachability::Disconnected;
}
}  // namespace

NetworkWatch::Action NetworkWatch::Decide(bool wasReachable, bool reachable, bool mediumChanged) {
    if (wasReachable && !reachable) return Action::Lost;
    if (!wasReachable && reachable) return Action::Back;
    if (reachable && mediumChanged) return Action::Changed;
    return Action::None;
}

NetworkWatch::NetworkWatch(QObject* parent) : QObject(parent) {}

bool NetworkWatch::Start() {
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) return false;
    QNetworkInformation* info = QNetworkInformation::instance();
    if (info == nullptr) return false;
    auto report = [this, info] {
        Feed(IsReachable(info->reachability()), static_cast<int>(info->transportMedium()));
    };
    connect(info, &QNetworkInformation::reachabilityChanged, this, report);
    connect(info, &QNetworkInformation::transportMediumChanged, this, report);
    // The first report sets the starting point; an unknown state counts as reachable.
    reachable_ = IsReachable(info->reachability());
    medium_ = static_cast<int>(info->transportMedium());
    if (!reachable_) emit reachableChanged(false);
    return true;
}

void NetworkWatch::Feed(bool reachable, int medium) {
    const bool mediumChanged = medium_ >= 0 && medium != medium_;
    const Action action = Decide(reachable_, reachable, mediumChanged);
    reachable_ = reachable;
    medium_ = medium;
    switch (action) {
        case Action::Lost:
            emit reachableChanged(false);
            break;
        case Action::Back:
            emit reachableChanged(true);
            break;
        case Action::Changed:
            emit networkChanged();
            break;
        case Action::None:
            break;
    }
}
