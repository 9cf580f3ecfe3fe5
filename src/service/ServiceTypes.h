#pragma once

#include <string>

// Values of the account as the service reports them (SearchBalance).
struct BalanceInfo {
    float basicbalance = 0.0f;
    float balance = 0.0f;
    float giftbalance = 0.0f;
    int directCallTime = 0;   // minutes
    std::string vipvalidday;  // remaining VIP days; empty when not VIP
    std::string vip_validtime;
    std::string display_vaild_date;  // remaining caller-ID display period, e.g. "0天"
    std::string valid_date;          // validity date of the balance
};

// The newest client version (CheckVersion).
struct VersionInfo {
    std::string version;
    std::string downUrl;
    std::string description;
};

// Caller-ID display period and automatic renewal (SearchDisplayValidDay).
struct DisplayInfo {
    std::string validDate;
    std::string autopay;  // "on" when automatic renewal is switched on
};

// Where a number belongs (GetLocating). Callers display `city`.
struct LocationInfo {
    std::string province;
    std::string city;
    std::string corp;
};

// The login reply as the login window uses it.
struct LoginReply {
    bool usable = false;  // the reply is JSON with a `result` the client understands
    int status = -1;      // 0 accepted, else the service's refusal code (-1 also when unusable)
    std::string reason;
    std::string accountId;  // "zqid"
    std::string mobile;
    bool displayEnabled = false;  // "isOpenDisplay" is "on"
};
