/*
 * Pure functions that apply the rules in Billing.h to an Account in memory; nothing is stored
 * here, so callers must save the changed account themselves. Charge is the shared path by which
 * money leaves an account, used by BuyDisplay, ApplyAutoRenewal and BillCall.
 */
#include "Billing.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace Billing {

int64_t TotalFen(const Account& account) {
    return account.basicFen + account.giftFen;
}

std::string Yuan(int64_t fen) {
    char text[32];
    // The sign is written separately and both parts come from the absolute value, so -1250 gives
    // "-12.50" and -5 gives "-0.05".
    std::snprintf(text, sizeof(text), "%s%lld.%02lld", fen < 0 ? "-" : "",
                  static_cast<long long>(std::llabs(fen) / 100),
                  static_cast<long long>(std::llabs(fen) % 100));
    return text;
}

int64_t DaysLeft(int64_t until, int64_t now) {
    if (until <= now) return 0;
    // Rounds a started day up: one second left gives 1, and exactly 86400 seconds also gives 1.
    return (until - now + kDay - 1) / kDay;
}

std::string Date(int64_t time) {
    if (time == 0) return std::string();
    std::time_t t = static_cast<std::time_t>(time);
    std::tm utc{};
    // Formats in UTC with the reentrant POSIX gmtime_r.
    gmtime_r(&t, &utc);
    char text[16];
    std::strftime(text, sizeof(text), "%Y-%m-%d", &utc);
    return text;
}

bool Charge(Account& account, int64_t fen) {
    if (fen < 0 || fen > TotalFen(account)) return false;
    // Gift money goes first; e.g. gift 300 and basic 1000 charged 800 leave gift 0 and basic 500.
    int64_t fromGift = std::min(fen, account.giftFen);
    account.giftFen -= fromGift;
    account.basicFen -= fen - fromGift;
    return true;
}

Account NewAccount(const std::string& mobile, const std::string& password, int64_t now) {
    Account a;
    a.mobile = mobile;
    a.password = password;
    a.giftFen = kSignupGiftFen;
    a.validUntil = now + kValidityDays * kDay;
    return a;
}

bool DisplayActive(const Account& account, int64_t now) {
    return account.displayUntil > now;
}

bool BuyDisplay(Account& account, int64_t now) {
    if (!Charge(account, kDisplayPriceFen)) return false;
    // Extends from the current end while it lies ahead, otherwise from now.
    account.displayUntil = std::max(account.displayUntil, now) + kDisplayDays * kDay;
    return true;
}

int ApplyAutoRenewal(Account& account, int64_t now) {
    int renewals = 0;
    // Catches up every lapsed period, each charged separately; e.g. a display that ended 45 days
    // ago renews twice and ends 15 days ahead. A displayUntil of 0, never bought, is not renewed,
    // and a short balance stops the loop and leaves it lapsed.
    while (account.autopay && account.displayUntil != 0 && account.displayUntil <= now &&
           Charge(account, kDisplayPriceFen)) {
        account.displayUntil += kDisplayDays * kDay;
        ++renewals;
    }
    return renewals;
}

CallBill BillCall(Account& account, int64_t seconds) {
    CallBill bill;
    if (seconds <= 0) return bill;
    // Started minutes round up; e.g. 61 seconds is 2 minutes, and with 1 direct minute left the
    // other minute costs 10 fen.
    bill.minutes = (seconds + 59) / 60;
    bill.fromDirect = std::min(bill.minutes, account.directMinutes);
    account.directMinutes -= bill.fromDirect;
    int64_t cost = (bill.minutes - bill.fromDirect) * kCallRateFen;
    // Capping the cost at the balance means Charge never refuses here; any rest beyond the balance
    // is not charged.
    bill.chargedFen = std::min(cost, TotalFen(account));
    Charge(account, bill.chargedFen);
    return bill;
}

void Recharge(Account& account, int64_t fen, int64_t now) {
    account.basicFen += fen;
    account.validUntil = std::max(account.validUntil, now + kValidityDays * kDay);
    // Validity becomes at least a year from now rather than adding a year; VIP, by contrast, adds
    // a year from its current end or from now.
    if (fen >= kVipRechargeFen) account.vipUntil = std::max(account.vipUntil, now) + kVipDays * kDay;
}

}  // namespace Billing
