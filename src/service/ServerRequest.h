#pragma once

#include <string>

#include "app/AppConfig.h"
#include "service/HttpClient.h"
#include "service/ServiceTypes.h"

class SqliteDB;

// The service settings, the logged-in account and every account operation. The
// program has one, created by start-up before the login window. Operations are
// synchronous and return 0 on success, -1 on a local failure (not logged in,
// unusable reply, any other failure), else the service's own refusal code with
// its `reason`.
class ServerRequest {
public:
    // Settings from the configuration; `areaCodeDb` (the application's area-code
    // database) is used by GetLocating for landlines.
    explicit ServerRequest(const AppConfig& config = AppConfig::Get(), SqliteDB* areaCodeDb = nullptr);

    // Settings
    std::string baseUrl;
    std::string locationUrl;
    std::string platformTag = "pc";
    std::string clientVersion = "1.0.0.1";
    std::string signKey;
    std::string signupKey;
    // The logged-in account
    std::string accountId;
    std::string password;
    bool loggedIn = false;

    void SetAccount(const std::string& account, const std::string& password);
    void SetClientVersion(const std::string& version);
    void SetAreaCodeDb(SqliteDB* db) { areaCodeDb_ = db; }
    void SetHttpTimeouts(HttpClient::Timeouts timeouts) { http_ = HttpClient(timeouts); }

    // The login request's URL for LoginFetch (the login name as typed, the
    // password in clear; only its digest is sent).
    std::string LoginUrl(const std::string& loginName, const std::string& typedPassword) const;

    // 1 registered, 0 not registered, -1, or a service code.
    int CheckRegistStatus(const std::string& mobile, std::string& reason);
    int SendRegisterSMS(const std::string& mobile, std::string& reason);
    int RegisterUserSMS(const std::string& mobile, const std::string& password, const std::string& verifyCode,
                        std::string& reason);
    int FindPassword(const std::string& mobile, std::string& reason);
    int SearchBalance(std::string& reason, BalanceInfo& info);
    int ResetPassword(const std::string& newPassword);
    int CheckVersion(std::string& reason, VersionInfo& info);
    int SearchDisplayValidDay(std::string& reason, DisplayInfo& info);
    int AutoDisplayPay(const std::string& onOff, std::string& reason);
    int ManualDisplayPay(std::string& reason);

    // Where a number belongs: landlines from the area-code table, mobile numbers
    // from the location service. 0 when done (also when nothing was found), -1
    // when a failure was caught (logged as "GetLocating exception").
    int GetLocating(const std::string& number, LocationInfo& info);
    // True when GetLocating asks the location service for this number (a mobile
    // number); false when it reads the area-code table only.
    static bool LocatesByService(const std::string& number);

private:
    std::string Url(const char* path, const std::string& query) const;
    std::string Sign(const std::string& value) const;

    HttpClient http_;
    SqliteDB* areaCodeDb_ = nullptr;
};

// The first IPv4 address of this host in dotted decimal: a non-loopback address of
// an interface that is up, else a loopback one; empty when the host name cannot be
// read or the host has no IPv4 address.
std::string LocalIpAddress();
