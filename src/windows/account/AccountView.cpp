/*
 * Turns one BalanceInfo reply into the texts and flags the account page shows; it only converts
 * and makes no service calls.
 */
#include "account/AccountView.h"

AccountView AccountView::From(const BalanceInfo& info) {
    AccountView view;
    // For example, balance 12.5 with directCallTime 30 gives "12.50元(直拨30分钟)".
    view.balanceText = QString::asprintf("%0.2f元(直拨%d分钟)", double(info.balance), info.directCallTime);
    view.validDate = QString::fromStdString(info.valid_date);
    view.vip = !info.vipvalidday.empty();
    view.vipText = view.vip ? QString::fromStdString(info.vipvalidday) + QStringLiteral("天")
                            : QStringLiteral("您当前不是VIP");
    // Only the exact text "0天" means inactive; any other text means active and is shown as it is.
    view.displayActive = info.display_vaild_date != "0天";
    view.displayText = view.displayActive ? QString::fromStdString(info.display_vaild_date)
                                          : QStringLiteral("您当前暂未开通去电显号");
    return view;
}
