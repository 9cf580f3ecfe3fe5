#pragma once

#include <cstdint>
#include <string>

#include "AccountStore.h"

// The sandbox's money and time rules. Charges take gift money first, then the
// paid balance; a charge larger than the whole balance is refused.
namespace Billing {

constexpr int64_t kDay = 86400;
constexpr int64_t kDisplayPriceFen = 800;   // caller-ID display: 8 yuan ...
constexpr int64_t kDisplayDays = 30;        // ... for 30 days
constexpr int64_t kCallRateFen = 10;        // per started minute beyond the direct-call minutes
constexpr int64_t kVipRechargeFen = 10000;  // a recharge of 100 yuan or more ...
constexpr int64_t kVipDays = 365;           // ... gives a year of VIP
constexpr int64_t kValidityDays = 365;      // balance validity after sign-up or recharge
constexpr int64_t kSignupGiftFen = 500;

int64_t TotalFen(const Account& account);
// "12.50"
std::string Yuan(int64_t fen);
// Whole days left until `until`, counting a started day; 0 when past or never.
int64_t DaysLeft(int64_t until, int64_t now);
// "YYYY-MM-DD" (UTC); empty for 0.
std::string Date(int64_t time);

bool Charge(Account& account, int64_t fen);

// A new account as sign-up creates it.
Account NewAccount(const std::string& mobile, const std::string& password, int64_t now);

bool DisplayActive(const Account& account, int64_t now);
// Buys or renews caller-ID display (from its end, or from now when it has lapsed).
// False, with nothing changed, when the balance is short.
bool BuyDisplay(Account& account, int64_t now);
// Renews a lapsed caller-ID display while automatic renewal is on and the balance
// allows; returns the number of renewals.
int ApplyAutoRenewal(Account& account, int64_t now);

struct CallBill {
    int64_t minutes = 0;     // started minutes
    int64_t fromDirect = 0;  // of them, taken from the direct-call minutes
    int64_t chargedFen = 0;  // money taken for the rest (limited to the balance)
};
CallBill BillCall(Account& account, int64_t seconds);

void Recharge(Account& account, int64_t fen, int64_t now);

}  // namespace Billing
