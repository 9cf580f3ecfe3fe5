#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "AccountStore.h"
#include "Installer.h"
#include "SandboxOptions.h"

namespace httplib {
class Server;
struct Request;
}  // namespace httplib

// The service's HTTP/JSON interface as the client speaks it: every request
// carries its parameters in the query (GET or POST alike) and a signature over its
// identifying parameter; a wrong signature is refused with a reason. Replies are
// JSON objects with `result` (a number or a text, as each request has it) and
// `reason`. Besides the client's requests it answers a few loopback-only
// administrative requests under /sandbox/ and serves the installer under
// /download/.
class ServiceApi {
public:
    ServiceApi(AccountStore& store, const SandboxOptions& options, const Installer& installer);

    // The address the service is reached at ("http://127.0.0.1:PORT/"), for downUrl.
    void SetBaseUrl(const std::string& baseUrl) { baseUrl_ = baseUrl; }
    void Register(httplib::Server& server);

    // The sandbox's clock: real time plus the days it was advanced by.
    int64_t Now() const;

    // The service's refusal codes.
    enum Code : int {
        kOk = 0,
        kBadSign = 101,
        kBadParameter = 102,
        kNoAccount = 103,
        kWrongLogin = 104,
        kAlreadyRegistered = 105,
        kBadMobile = 106,
        kWrongCode = 107,
        kCodeExpired = 108,
        kBadPassword = 109,
        kNotRegistered = 110,
        kWrongOldPassword = 111,
        kBalanceShort = 112,
        kInternal = 199,
    };

    struct Outcome {
        int code = kOk;
        std::string reason;
    };
    using Params = std::function<std::string(const char*)>;
    using Handler = Outcome (ServiceApi::*)(const Params& param, Json::Value& reply);

private:
    Outcome Login(const Params& param, Json::Value& reply);
    Outcome HasRegister(const Params& param, Json::Value& reply);
    Outcome SendCode(const Params& param, Json::Value& reply);
    Outcome RegisterWithCode(const Params& param, Json::Value& reply);
    Outcome FindPassword(const Params& param, Json::Value& reply);
    Outcome SearchAccount(const Params& param, Json::Value& reply);
    Outcome ChangePassword(const Params& param, Json::Value& reply);
    Outcome Upgrade(const Params& param, Json::Value& reply);
    Outcome SearchDisplay(const Params& param, Json::Value& reply);
    Outcome AutoDisplayPay(const Params& param, Json::Value& reply);
    Outcome ManualDisplayPay(const Params& param, Json::Value& reply);
    Outcome CallEnded(const Params& param, Json::Value& reply);
    Outcome Recharge(const Params& param, Json::Value& reply);
    Outcome AdvanceClock(const Params& param, Json::Value& reply);

    // The account a request names by number, with lapsed caller-ID display renewed.
    std::optional<Account> Current(const std::string& accountId);
    std::optional<Account> Checked(const std::string& login, const std::string& passwordMd5);
    std::string DecryptPassword(const std::string& hex, const std::string& key) const;

    AccountStore& store_;
    const SandboxOptions& options_;
    const Installer& installer_;
    std::string baseUrl_;
    mutable std::mutex mutex_;
    int64_t clockOffset_ = 0;
};
