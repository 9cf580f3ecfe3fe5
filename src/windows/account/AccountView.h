#pragma once

#include <QString>

#include "service/ServiceTypes.h"

// What the account page shows for one SearchBalance reply: the value texts,
// which of the paired buttons show, and the two flags sent on after a fetch.
struct AccountView {
    QString balanceText;  // "%0.2f元(直拨%d分钟)"
    QString validDate;
    QString vipText;
    bool vip = false;  // "续期" shows instead of "购买VIP"
    QString displayText;
    bool displayActive = false;  // "续期" and "自动续费" show instead of "我要开通"

    static AccountView From(const BalanceInfo& info);
};
