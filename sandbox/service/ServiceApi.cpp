/*
 * Serves the sandbox service's HTTP routes. Register binds each path in a static route table to
 * one shared lambda. That lambda merges query and JSON-body parameters, checks the request
 * signature and runs the matching member handler under a single mutex. It then writes a JSON reply
 * carrying result and reason. Handlers load and save accounts through AccountStore, leave money,
 * dates and renewals to Billing, and log simulated SMS and billing events. Current applies any due
 * caller-ID auto-renewal before a handler sees an account. Now adds an offset that
 * /sandbox/advance_clock enlarges, which moves every expiry check forward together.
 */
#include "ServiceApi.h"

#include <httplib.h>
#include <json/writer.h>
#include <openssl/rand.h>

#include <ctime>

#include "Billing.h"
#include "LocationService.h"
#include "SandboxLog.h"
#include "service/Md5Hex.h"
#include "service/Rc4Hex.h"
#include "service/ReplyReader.h"

namespace {

// Chooses, per route, whether `result` is written as a JSON number or as decimal text.
enum class ResultType { Number, Text };

// signedParameter names the parameter whose SignValue under the sign key must equal the request's
// "sign" parameter.
struct Route {
    const char* path;
    ResultType result;
    const char* signedParameter;  // nullptr: not signed (administrative requests)
    ServiceApi::Handler handler;
};

// Requires 11 digits, a leading 1 and a second digit from 3 to 8. "13800138000" passes;
// "12800138000" fails on its second digit and "1380013800" on its length.
bool IsMobileNumber(const std::string& number) {
    if (number.size() != 11 || number[0] != '1' || number[1] < '3' || number[1] > '8') return false;
    return number.find_first_not_of("0123456789") == std::string::npos;
}

// Requires 6 to 15 ASCII letters or digits. The empty text from a failed decryption fails here.
bool IsValidPassword(const std::string& password) {
    if (password.size() < 6 || password.size() > 15) return false;
    for (char c : password) {
        bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum) return false;
    }
    return true;
}

// Same rules as the option parser; the 18-digit limit keeps stoll from throwing out_of_range.
bool ToNumber(const std::string& text, int64_t low, int64_t high, int64_t* value) {
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    *value = std::stoll(text);
    return *value >= low && *value <= high;
}

// Draws one byte at a time and discards the values 250 to 255, so each digit comes from exactly 25
// byte values and all digits are equally likely. For example, byte 249 gives '9' and byte 250 is
// redrawn. A RAND_bytes failure throws, which the route lambda reports as kInternal.
std::string RandomDigits(size_t count) {
    std::string digits;
    while (digits.size() < count) {
        unsigned char byte = 0;
        if (RAND_bytes(&byte, 1) != 1) throw std::runtime_error("no random bytes");
        if (byte < 250) digits += static_cast<char>('0' + byte % 10);
    }
    return digits;
}

// The user part of a caller given as a SIP address ("\"name\" <sip:10001@host>")
// or as a plain user name.
std::string SipUser(const std::string& caller) {
    // Example: "\"x\" <sip:10001@host;transport=udp>" becomes "10001@host;transport=udp>" after
    // "sip:", and is then cut at '@' to give "10001". A plain "10001" contains none of "@>;" and
    // is returned whole.
    std::string user = caller;
    size_t sip = user.find("sip:");
    if (sip != std::string::npos) user = user.substr(sip + 4);
    size_t end = user.find_first_of("@>;");
    return end == std::string::npos ? user : user.substr(0, end);
}

std::string JsonText(const Json::Value& value) {
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    writer["emitUTF8"] = true;
    return Json::writeString(writer, value);
}

// Outcomes shared by several handlers.
const ServiceApi::Outcome kNoAccountOutcome{ServiceApi::kNoAccount, "账号不存在"};
const ServiceApi::Outcome kBadParameterOutcome{ServiceApi::kBadParameter, "参数错误"};
const ServiceApi::Outcome kWrongLoginOutcome{ServiceApi::kWrongLogin, "账号或密码错误"};

}  // namespace

ServiceApi::ServiceApi(AccountStore& store, const SandboxOptions& options, const Installer& installer)
    : store_(store), options_(options), installer_(installer) {}

// The offset starts at 0 and only AdvanceClock enlarges it. After advancing 2 days it is 2 *
// Billing::kDay. It lives only in memory.
int64_t ServiceApi::Now() const {
    return static_cast<int64_t>(std::time(nullptr)) + clockOffset_;
}

void ServiceApi::Register(httplib::Server& server) {
    // The table is static because each route lambda captures its route by reference; a non-static
    // table would leave those references dangling after Register returns.
    static const Route kRoutes[] = {
        {"/mobile/login", ResultType::Text, "account", &ServiceApi::Login},
        {"/mobile/Has_Register", ResultType::Number, "number", &ServiceApi::HasRegister},
        {"/mobile/getMobileVerifyCode", ResultType::Number, "phone", &ServiceApi::SendCode},
        {"/mobile/mobileRegVerifyCode", ResultType::Number, "phone", &ServiceApi::RegisterWithCode},
        {"/mobile/find_password", ResultType::Text, "phone", &ServiceApi::FindPassword},
        {"/mobile/search_account", ResultType::Text, "account", &ServiceApi::SearchAccount},
        {"/mobile/change_password", ResultType::Text, "uid", &ServiceApi::ChangePassword},
        {"/mobile/upgrade", ResultType::Number, "account", &ServiceApi::Upgrade},
        {"/mobile/searchDisplayValidDate", ResultType::Number, "account", &ServiceApi::SearchDisplay},
        {"/mobile/autoDisplayPay", ResultType::Number, "account", &ServiceApi::AutoDisplayPay},
        {"/mobile/manualDisplayPay", ResultType::Number, "account", &ServiceApi::ManualDisplayPay},
        {"/sandbox/call_ended", ResultType::Number, nullptr, &ServiceApi::CallEnded},
        {"/sandbox/recharge", ResultType::Number, nullptr, &ServiceApi::Recharge},
        {"/sandbox/advance_clock", ResultType::Number, nullptr, &ServiceApi::AdvanceClock},
    };

    for (const Route& route : kRoutes) {
        auto handle = [this, &route](const httplib::Request& req, httplib::Response& res) {
            // Parameters come from the query; a JSON object body (the gateway's call
            // reports) supplies those the query lacks.
            Json::Value body;
            // A body that does not parse as JSON is replaced by null, so only the query is used.
            if (!req.body.empty() && !ReplyReader::Parse(req.body, &body)) body = Json::Value();
            // The query wins over the body. A body value that is neither a string nor an integer
            // reads as empty. An integer such as 42 reads as "42". A parameter found in neither
            // place comes back empty from get_param_value.
            Params param = [&req, &body](const char* key) {
                if (req.has_param(key) || !body.isObject() || !body.isMember(key))
                    return req.get_param_value(key);
                const Json::Value& value = body[key];
                if (value.isString()) return value.asString();
                if (value.isIntegral()) return std::to_string(value.asLargestInt());
                return std::string();
            };
            Json::Value reply(Json::objectValue);
            Outcome outcome;
            {
                // One mutex serializes every handler across server threads. This keeps account
                // read-modify-save sequences and clockOffset_ changes from interleaving.
                std::lock_guard<std::mutex> lock(mutex_);
                try {
                    // Signed routes recompute the signature from the identifying parameter; for
                    // /mobile/login, for example, that parameter is the account value. The
                    // /sandbox/ routes have no signed parameter and skip the check.
                    if (route.signedParameter != nullptr &&
                        param("sign") != SignValue(param(route.signedParameter), options_.signKey)) {
                        outcome = {kBadSign, "签名错误"};
                    } else {
                        outcome = (this->*route.handler)(param, reply);
                    }
                } catch (const std::exception& e) {
                    SandboxLog(std::string("error: ") + route.path + ": " + e.what());
                    reply = Json::Value(Json::objectValue);
                    outcome = {kInternal, "服务器内部错误"};
                }
            }
            // A refusal clears whatever a handler set before it failed, so error replies carry
            // only result and reason.
            if (outcome.code != kOk) reply = Json::Value(Json::objectValue);
            // Text routes send the code as, for example, "104"; number routes send 104.
            if (route.result == ResultType::Text) {
                reply["result"] = std::to_string(outcome.code);
            } else {
                reply["result"] = outcome.code;
            }
            reply["reason"] = outcome.reason;
            res.set_content(JsonText(reply), "application/json; charset=utf-8");
            SandboxLog(req.method + " " + route.path + " -> " + std::to_string(outcome.code));
        };
        server.Get(route.path, handle);
        server.Post(route.path, handle);
    }

    // The file name comes from a regex limited to letters, digits, '.', '_' and '-', so no slash
    // reaches the comparison. Downloads skip both the mutex and the signature check. The ".sig"
    // name serves the manifest, and any other name gets 404.
    auto download = [this](const httplib::Request& req, httplib::Response& res) {
        const std::string name = req.matches[1];
        if (name == installer_.FileName()) {
            res.set_content(installer_.Bytes(), "application/octet-stream");
        } else if (name == installer_.FileName() + ".sig") {
            res.set_content(installer_.Manifest(), "text/plain");
        } else {
            res.status = 404;
            res.set_content("not found\n", "text/plain");
        }
        SandboxLog(req.method + " /download/" + name + " -> " + std::to_string(res.status));
    };
    server.Get(R"(/download/([A-Za-z0-9._-]+))", download);
}

// Accepts only digit strings from 1 to INT64_MAX/2. Bad text and unknown ids give nullopt. The
// account is saved and logged only when ApplyAutoRenewal reports a renewal.
std::optional<Account> ServiceApi::Current(const std::string& accountId) {
    int64_t id = 0;
    if (!ToNumber(accountId, 1, INT64_MAX / 2, &id)) return std::nullopt;
    std::optional<Account> account = store_.ById(id);
    if (account && Billing::ApplyAutoRenewal(*account, Now()) > 0) {
        store_.Save(*account);
        SandboxLog("caller-ID display renewed automatically: account " + std::to_string(account->id) +
                   " until " + Billing::Date(account->displayUntil));
    }
    return account;
}

// The client sends the MD5 hex of the password, which is compared exactly with Md5Hex of the
// stored plain password. The account is then reloaded through Current so that renewals apply.
std::optional<Account> ServiceApi::Checked(const std::string& login, const std::string& passwordMd5) {
    std::optional<Account> account = store_.ByLogin(login);
    if (!account || Md5Hex(account->password) != passwordMd5) return std::nullopt;
    return Current(std::to_string(account->id));
}

// Bad hex gives an empty string, which IsValidPassword rejects.
std::string ServiceApi::DecryptPassword(const std::string& hex, const std::string& key) const {
    std::string bytes;
    if (!HexToBytes(hex, &bytes)) return std::string();
    return Rc4Apply(key, bytes);
}

// Replies with the account number as text, the mobile number, and whether caller-ID display is
// active on the sandbox clock.
ServiceApi::Outcome ServiceApi::Login(const Params& param, Json::Value& reply) {
    std::optional<Account> account = Checked(param("account"), param("pwd"));
    if (!account) return kWrongLoginOutcome;
    reply["zqid"] = std::to_string(account->id);
    reply["mobile"] = account->mobile;
    reply["isOpenDisplay"] = Billing::DisplayActive(*account, Now()) ? "on" : "off";
    return {};
}

ServiceApi::Outcome ServiceApi::HasRegister(const Params& param, Json::Value& reply) {
    std::string number = param("number");
    if (!IsMobileNumber(number)) return {kBadMobile, "手机号格式错误"};
    reply["hadRegister"] = store_.ByMobile(number) ? "y" : "n";
    return {};
}

// The code expires 600 seconds, or 10 minutes, later on the sandbox clock, so advancing the clock
// also expires it. The code reaches the user only through the log line.
ServiceApi::Outcome ServiceApi::SendCode(const Params& param, Json::Value&) {
    std::string phone = param("phone");
    if (!IsMobileNumber(phone)) return {kBadMobile, "手机号格式错误"};
    if (store_.ByMobile(phone)) return {kAlreadyRegistered, "该手机号已注册"};
    SmsCode code;
    code.code = RandomDigits(6);
    code.expires = Now() + 600;
    store_.PutCode(phone, code);
    SandboxLog("SMS to " + phone + ": 【Quelmi】您的验证码是" + code.code + "，10分钟内有效。");
    return {};
}

// The expiry and failure check comes before the comparison, which locks a number out after 5 wrong
// codes. Failures 0 to 4 each become one more on a wrong code. The next request then finds 5,
// drops the code, and returns kCodeExpired even for the right code. An invalid password leaves the
// code in place for a retry, and the code is dropped only once the account exists.
ServiceApi::Outcome ServiceApi::RegisterWithCode(const Params& param, Json::Value&) {
    constexpr int kMaxFailures = 5;
    std::string phone = param("phone");
    if (!IsMobileNumber(phone)) return {kBadMobile, "手机号格式错误"};
    if (store_.ByMobile(phone)) return {kAlreadyRegistered, "该手机号已注册"};
    std::optional<SmsCode> code = store_.Code(phone);
    if (!code) return {kWrongCode, "验证码错误"};
    if (code->expires <= Now() || code->failures >= kMaxFailures) {
        store_.DropCode(phone);
        return {kCodeExpired, "验证码已失效，请重新获取"};
    }
    if (param("verifyCode") != code->code) {
        ++code->failures;
        store_.PutCode(phone, *code);
        return {kWrongCode, "验证码错误"};
    }
    std::string password = DecryptPassword(param("pwd"), options_.signupKey);
    if (!IsValidPassword(password)) return {kBadPassword, "密码须为6-15位字母或数字"};
    Account account = store_.Create(Billing::NewAccount(phone, password, Now()));
    store_.DropCode(phone);
    SandboxLog("account created: id " + std::to_string(account.id) + " mobile " + phone);
    return {};
}

// A badly formed number gets the same kNotRegistered reply as an unknown one, not kBadMobile.
ServiceApi::Outcome ServiceApi::FindPassword(const Params& param, Json::Value&) {
    std::string phone = param("phone");
    std::optional<Account> account = IsMobileNumber(phone) ? store_.ByMobile(phone) : std::nullopt;
    if (!account) return {kNotRegistered, "该手机号没有注册"};
    // The simulated SMS carries the account number and the stored password as plain text.
    SandboxLog("SMS to " + phone + ": 【Quelmi】您的Quelmi号是" + std::to_string(account->id) + "，密码是" +
               account->password + "。");
    return {};
}

// Only numeric logins pass, and Checked's account must print back as exactly that text. A login
// with leading zeros, or any mobile number, is therefore refused.
ServiceApi::Outcome ServiceApi::SearchAccount(const Params& param, Json::Value& reply) {
    std::string login = param("account");
    if (login.empty() || login.find_first_not_of("0123456789") != std::string::npos)
        return kWrongLoginOutcome;
    std::optional<Account> account = Checked(login, param("pwd"));
    if (!account || std::to_string(account->id) != login) return kWrongLoginOutcome;
    int64_t now = Now();
    reply["basicbalance"] = Billing::Yuan(account->basicFen);
    reply["balance"] = Billing::Yuan(Billing::TotalFen(*account));
    reply["giftbalance"] = Billing::Yuan(account->giftFen);
    reply["directCallTime"] = static_cast<Json::Int64>(account->directMinutes);
    // The VIP fields are empty unless days remain. The display days always appear, followed by 天.
    int64_t vipDays = Billing::DaysLeft(account->vipUntil, now);
    reply["vipvalidday"] = vipDays > 0 ? std::to_string(vipDays) : "";
    reply["vip_validtime"] = vipDays > 0 ? Billing::Date(account->vipUntil) : "";
    reply["display_vaild_date"] = std::to_string(Billing::DaysLeft(account->displayUntil, now)) + "天";
    reply["valid_date"] = Billing::Date(account->validUntil);
    return {};
}

// Unlike registration, both passwords here are decrypted with the request-signing key. The old one
// is compared as plain text.
ServiceApi::Outcome ServiceApi::ChangePassword(const Params& param, Json::Value&) {
    std::optional<Account> account = Current(param("uid"));
    if (!account) return kNoAccountOutcome;
    if (DecryptPassword(param("oldpwd"), options_.signKey) != account->password) {
        return {kWrongOldPassword, "当前密码错误"};
    }
    std::string password = DecryptPassword(param("newpwd"), options_.signKey);
    if (!IsValidPassword(password)) return {kBadPassword, "密码须为6-15位字母或数字"};
    account->password = password;
    store_.Save(*account);
    SandboxLog("password changed: account " + std::to_string(account->id));
    return {};
}

// downUrl is baseUrl_ followed by the download path, so SetBaseUrl must have been called with a
// trailing '/'. Otherwise the link comes out relative or malformed.
ServiceApi::Outcome ServiceApi::Upgrade(const Params& param, Json::Value& reply) {
    std::optional<Account> account = Checked(param("account"), param("pwd"));
    if (!account) return kWrongLoginOutcome;
    reply["version"] = options_.latestVersion;
    reply["downUrl"] = baseUrl_ + "download/" + installer_.FileName();
    reply["description"] = "Quelmi网络电话 " + options_.latestVersion + "：通话更清晰，修复了已知问题。";
    return {};
}

// validDate is empty while display is inactive; autopay reports the stored flag.
ServiceApi::Outcome ServiceApi::SearchDisplay(const Params& param, Json::Value& reply) {
    std::optional<Account> account = Current(param("account"));
    if (!account) return kNoAccountOutcome;
    reply["validDate"] = Billing::DisplayActive(*account, Now()) ? Billing::Date(account->displayUntil) : "";
    reply["autopay"] = account->autopay ? "on" : "off";
    return {};
}

// The operator value is checked before the account lookup, so a bad choice gives kBadParameter
// even for an unknown account.
ServiceApi::Outcome ServiceApi::AutoDisplayPay(const Params& param, Json::Value&) {
    std::string choice = param("operator");
    if (choice != "on" && choice != "off") return kBadParameterOutcome;
    std::optional<Account> account = Current(param("account"));
    if (!account) return kNoAccountOutcome;
    account->autopay = choice == "on";
    store_.Save(*account);
    SandboxLog("caller-ID display automatic renewal " + choice + ": account " + std::to_string(account->id));
    return {};
}

ServiceApi::Outcome ServiceApi::ManualDisplayPay(const Params& param, Json::Value&) {
    std::optional<Account> account = Current(param("account"));
    if (!account) return kNoAccountOutcome;
    // When BuyDisplay fails, nothing is saved.
    if (!Billing::BuyDisplay(*account, Now())) return {kBalanceShort, "余额不足，请先充值"};
    store_.Save(*account);
    SandboxLog("caller-ID display bought: account " + std::to_string(account->id) + " until " +
               Billing::Date(account->displayUntil));
    return {};
}

// Seconds may range from 0 to 604800, which is a week. The account comes from "account", or else
// from the SIP user of "caller". Current runs before the duplicate check, so a renewal can be
// saved even for a repeated report.
ServiceApi::Outcome ServiceApi::CallEnded(const Params& param, Json::Value& reply) {
    int64_t seconds = 0;
    if (!ToNumber(param("seconds"), 0, 7 * 24 * 3600, &seconds)) return kBadParameterOutcome;
    std::string who = param("account");
    if (who.empty()) who = SipUser(param("caller"));
    std::optional<Account> account = Current(who);
    if (!account) return kNoAccountOutcome;
    std::string callId = param("callId");
    // A known callId answers success with duplicate set and bills nothing. An empty callId is
    // never deduplicated.
    if (!callId.empty() && store_.HasCall(callId)) {
        reply["duplicate"] = true;
        return {};
    }
    // The account is saved before the call record, and the reply reflects the balances after
    // billing.
    Billing::CallBill bill = Billing::BillCall(*account, seconds);
    store_.Save(*account);
    store_.RecordCall(callId, account->id, seconds, bill.minutes, bill.chargedFen, Now());
    SandboxLog("call billed: account " + std::to_string(account->id) + " " + std::to_string(seconds) +
               " s = " + std::to_string(bill.minutes) + " min, " + std::to_string(bill.fromDirect) +
               " from direct-call minutes, charged " + Billing::Yuan(bill.chargedFen));
    reply["minutes"] = static_cast<Json::Int64>(bill.minutes);
    reply["fromDirect"] = static_cast<Json::Int64>(bill.fromDirect);
    reply["charged"] = Billing::Yuan(bill.chargedFen);
    reply["directCallTime"] = static_cast<Json::Int64>(account->directMinutes);
    reply["balance"] = Billing::Yuan(Billing::TotalFen(*account));
    return {};
}

// The amount is whole yuan from 1 to 100000, converted to fen by multiplying by 100; for example,
// 50 yuan becomes 5000 fen.
ServiceApi::Outcome ServiceApi::Recharge(const Params& param, Json::Value& reply) {
    int64_t yuan = 0;
    if (!ToNumber(param("amount"), 1, 100000, &yuan)) return kBadParameterOutcome;
    std::optional<Account> account = Current(param("account"));
    if (!account) return kNoAccountOutcome;
    Billing::Recharge(*account, yuan * 100, Now());
    store_.Save(*account);
    SandboxLog("recharged: account " + std::to_string(account->id) + " +" + std::to_string(yuan) + " yuan");
    reply["balance"] = Billing::Yuan(Billing::TotalFen(*account));
    return {};
}

// Days from 1 to 3650 are accepted. The clock only moves forward until the process restarts.
ServiceApi::Outcome ServiceApi::AdvanceClock(const Params& param, Json::Value& reply) {
    int64_t days = 0;
    if (!ToNumber(param("days"), 1, 3650, &days)) return kBadParameterOutcome;
    clockOffset_ += days * Billing::kDay;
    SandboxLog("clock advanced by " + std::to_string(days) + " days to " + Billing::Date(Now()));
    reply["today"] = Billing::Date(Now());
    return {};
}
