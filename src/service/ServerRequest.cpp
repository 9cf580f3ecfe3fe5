/*
 * Builds each account operation's query, posts it through the shared HTTP client and hands the
 * reply text to the matching ServiceReplies reader, with Guarded turning anything thrown into -1
 * and a log line. Account state comes from SetAccount, which also sets loggedIn; SearchBalance
 * through ManualDisplayPay return -1 without a request while it is false. Each query carries a
 * sign value from Sign over the mobile number, login name or account id.
 */
#include "service/ServerRequest.h"

#include <functional>

#include "app/ErrorLog.h"
#include "service/Md5Hex.h"
#include "service/Rc4Hex.h"
#include "service/ServiceReplies.h"
#include "service/UrlQuery.h"

using ServiceReplies::Operation;

namespace {

const char kModule[] = "ServerRequest";

// Runs one operation: anything thrown while the request is built, sent or read is
// logged with the operation's failure text and gives -1.
int Guarded(Operation operation, const std::function<int()>& body) {
    try {
        return body();
    } catch (...) {
        // The log text is FailureText's, so the payment operations log " json parse error" here
        // even when the failure was not in parsing.
        QUELMI_LOG(kModule, ServiceReplies::FailureText(operation));
        return -1;
    }
}

}  // namespace

// Settings are copied from the configuration; the client version and platform tag keep their
// defaults until set.
ServerRequest::ServerRequest(const AppConfig& config, SqliteDB* areaCodeDb)
    : baseUrl(config.baseUrl),
      locationUrl(config.locationUrl),
      signKey(config.signKey),
      signupKey(config.signupKey),
      areaCodeDb_(areaCodeDb) {}

void ServerRequest::SetAccount(const std::string& account, const std::string& pwd) {
    accountId = account;
    password = pwd;
    // Nothing checks the credentials here; loggedIn only unlocks the account operations, which
    // send these values on every call.
    loggedIn = true;
}

void ServerRequest::SetClientVersion(const std::string& version) {
    clientVersion = version;
}

std::string ServerRequest::Url(const char* path, const std::string& query) const {
    // Plain concatenation: the paths here have no leading '/' and end with '?', so baseUrl must
    // end with '/' and the query is appended as is.
    return baseUrl + path + query;
}

std::string ServerRequest::Sign(const std::string& value) const {
    return SignValue(value, signKey);
}

std::string ServerRequest::LoginUrl(const std::string& loginName, const std::string& typedPassword) const {
    // Needs no prior SetAccount and uses neither accountId nor password; the sign is computed over
    // the login name as typed.
    UrlQuery q;
    q.Add("account", loginName)
        .Add("pwd", Md5Hex(typedPassword))
        .Add("sign", Sign(loginName))
        .Add("pv", platformTag)
        .Add("v", clientVersion)
        .Add("invite", "26828");
    return Url("mobile/login?", q.Text());
}

int ServerRequest::CheckRegistStatus(const std::string& mobile, std::string& reason) {
    return Guarded(Operation::CheckRegistStatus, [&] {
        UrlQuery q;
        q.Add("number", mobile).Add("sign", Sign(mobile)).Add("pv", platformTag).Add("v", clientVersion);
        // The reply's hadRegister member decides between 1 and 0 once result is 0.
        return ServiceReplies::CheckRegistStatus(http_.Post(Url("mobile/Has_Register?", q.Text())), reason);
    });
}

int ServerRequest::SendRegisterSMS(const std::string& mobile, std::string& reason) {
    return Guarded(Operation::SendRegisterSMS, [&] {
        UrlQuery q;
        q.Add("phone", mobile).Add("ip", LocalIpAddress()).Add("sign", Sign(mobile));
        return ServiceReplies::SendRegisterSMS(http_.Post(Url("mobile/getMobileVerifyCode?", q.Text())),
                                               reason);
    });
}

int ServerRequest::RegisterUserSMS(const std::string& mobile, const std::string& pwd,
                                   const std::string& verifyCode, std::string& reason) {
    return Guarded(Operation::RegisterUserSMS, [&] {
        UrlQuery q;
        // The password is sent RC4-encrypted as hex under signupKey, unlike the logged-in
        // operations, which use signKey or an MD5 digest.
        q.Add("phone", mobile)
            .Add("pwd", Rc4Hex(signupKey, pwd))
            .Add("verifyCode", verifyCode)
            .Add("invitedby", "1")
            .Add("invitedflag", "1")
            .Add("platfrom", platformTag)
            .Add("location", "")
            .Add("ip", "127.0.0.1")
            .Add("pform", "pc")
            .Add("psystem", "window")
            .Add("ptype", "")
            .Add("cversion", clientVersion)
            .Add("sign", Sign(mobile))
            .Add("invite", "26828");
        return ServiceReplies::RegisterUserSMS(http_.Post(Url("mobile/mobileRegVerifyCode?", q.Text())),
                                               reason);
    });
}

int ServerRequest::FindPassword(const std::string& mobile, std::string& reason) {
    return Guarded(Operation::FindPassword, [&] {
        UrlQuery q;
        q.Add("phone", mobile).Add("sign", Sign(mobile));
        return ServiceReplies::FindPassword(http_.Post(Url("mobile/find_password?", q.Text())), reason);
    });
}

int ServerRequest::SearchBalance(std::string& reason, BalanceInfo& info) {
    // Checked before Guarded, so this -1 is neither logged nor preceded by a request.
    if (!loggedIn) return -1;
    return Guarded(Operation::SearchBalance, [&] {
        UrlQuery q;
        // The stored clear password is digested on every call; the sign is computed over the
        // account id.
        q.Add("newClient", "1")
            .Add("account", accountId)
            .Add("pwd", Md5Hex(password))
            .Add("sign", Sign(accountId))
            .Add("pv", platformTag)
            .Add("v", clientVersion);
        return ServiceReplies::SearchBalance(http_.Post(Url("mobile/search_account?", q.Text())), reason,
                                             info);
    });
}

int ServerRequest::ResetPassword(const std::string& newPassword) {
    if (!loggedIn) return -1;
    return Guarded(Operation::ResetPassword, [&] {
        UrlQuery q;
        // Both passwords are RC4 hex under signKey; `password` is not replaced here, so later
        // calls keep sending the old one until SetAccount is given the new password.
        q.Add("uid", accountId)
            .Add("oldpwd", Rc4Hex(signKey, password))
            .Add("newpwd", Rc4Hex(signKey, newPassword))
            .Add("sign", Sign(accountId))
            .Add("pv", platformTag)
            .Add("v", clientVersion)
            .Add("brandid", "zq");
        // This reader takes no reason, so the service's refusal text is not passed back; only the
        // status is.
        return ServiceReplies::ResetPassword(http_.Post(Url("mobile/change_password?", q.Text())));
    });
}

int ServerRequest::CheckVersion(std::string& reason, VersionInfo& info) {
    if (!loggedIn) return -1;
    return Guarded(Operation::CheckVersion, [&] {
        UrlQuery q;
        q.Add("account", accountId)
            .Add("pwd", Md5Hex(password))
            .Add("sign", Sign(accountId))
            .Add("pv", platformTag)
            .Add("v", clientVersion)
            .Add("packageName", "com.quelmi");
        return ServiceReplies::CheckVersion(http_.Post(Url("mobile/upgrade?", q.Text())), reason, info);
    });
}

int ServerRequest::SearchDisplayValidDay(std::string& reason, DisplayInfo& info) {
    if (!loggedIn) return -1;
    return Guarded(Operation::SearchDisplayValidDay, [&] {
        UrlQuery q;
        // The display calls send neither a password nor the client version, only the account id
        // and its sign.
        q.Add("account", accountId).Add("sign", Sign(accountId));
        return ServiceReplies::SearchDisplayValidDay(
            http_.Post(Url("mobile/searchDisplayValidDate?", q.Text())), reason, info);
    });
}

int ServerRequest::AutoDisplayPay(const std::string& onOff, std::string& reason) {
    if (!loggedIn) return -1;
    return Guarded(Operation::AutoDisplayPay, [&] {
        UrlQuery q;
        // `onOff` is sent unchanged as the operator value; no check is made on it here.
        q.Add("account", accountId).Add("operator", onOff).Add("sign", Sign(accountId));
        return ServiceReplies::AutoDisplayPay(http_.Post(Url("mobile/autoDisplayPay?", q.Text())), reason);
    });
}

int ServerRequest::ManualDisplayPay(std::string& reason) {
    if (!loggedIn) return -1;
    return Guarded(Operation::ManualDisplayPay, [&] {
        UrlQuery q;
        q.Add("account", accountId).Add("sign", Sign(accountId));
        return ServiceReplies::ManualDisplayPay(http_.Post(Url("mobile/manualDisplayPay?", q.Text())),
                                                reason);
    });
}
