/*
 * Reads each operation's reply through one shared routine, Interpret, steered by that operation's
 * row in kRules: whether `result` is a number or a text, what becomes the reason when the reply is
 * not JSON, which log text a later failure uses and whether a success keeps the reason. Each
 * public reader supplies only a callback that reads its out-values into a local and commits them
 * last. ParseLoginReply reads the login reply on its own path, without logging.
 */
#include "service/ServiceReplies.h"

#include <stdexcept>

#include "app/ErrorLog.h"
#include "service/ReplyReader.h"

namespace ServiceReplies {

namespace {

const char kModule[] = "ServerRequest";

enum class ResultType { Number, Text };

struct Rule {
    Operation operation;
    const char* name;
    ResultType result;
    bool reasonIsReplyOnParseError;  // the raw reply becomes the reason
    bool failureLogsParseError;      // other failures log " json parse error" too
    // Leave `reason` as it was when the operation succeeds instead of clearing it.
    bool keepReasonOnSuccess;
};

// One row per Operation; an operation without a row makes RuleOf throw logic_error, which
// Interpret does not catch.
const Rule kRules[] = {
    {Operation::CheckRegistStatus, "CheckRegistStatus", ResultType::Number, true, false, false},
    {Operation::SendRegisterSMS, "SendRegisterSMS", ResultType::Number, true, false, false},
    {Operation::RegisterUserSMS, "RegisterUserSMS", ResultType::Number, true, false, false},
    {Operation::FindPassword, "FindPassword", ResultType::Text, true, false, true},
    {Operation::SearchBalance, "SearchBalance", ResultType::Text, false, false, false},
    {Operation::ResetPassword, "ResetPassword", ResultType::Text, false, false, false},
    {Operation::CheckVersion, "CheckVersion", ResultType::Number, false, false, false},
    {Operation::SearchDisplayValidDay, "SearchDisplayValidDay", ResultType::Number, false, false, false},
    {Operation::AutoDisplayPay, "AutoDisplayPay", ResultType::Number, false, true, false},
    {Operation::ManualDisplayPay, "ManualDisplayPay", ResultType::Number, false, true, false},
};

const Rule& RuleOf(Operation operation) {
    for (const Rule& rule : kRules) {
        if (rule.operation == operation) return rule;
    }
    throw std::logic_error("unknown service operation");
}

// The status `result` stands for. A missing `result` is a failure, not a success.
int ResultStatus(const Json::Value& object, ResultType type) {
    const Json::Value& result = ReplyReader::Object(object)["result"];
    // Checked first because Int and Text read a null member as 0 or empty, and a 0 would pass for
    // success.
    if (result.isNull()) throw ReplyReader::ReplyTypeError("result missing");
    // A Number rule given "0" as a text throws ReplyTypeError, so that reply counts as a local
    // failure.
    if (type == ResultType::Number) return ReplyReader::Int(object, "result");
    return ReplyReader::TextResultStatus(ReplyReader::Text(object, "result"));
}

// The common steps: parse, read `result`, take the refusal's reason or let
// `onSuccess` read the out-values (it returns the success status and commits its
// values only when nothing threw).
template <typename OnSuccess>
int Interpret(Operation operation, const std::string& reply, std::string* reason, OnSuccess&& onSuccess,
              const char* readFirst = nullptr) {
    const Rule& rule = RuleOf(operation);
    Json::Value root;
    bool parsed = false;
    try {
        // Wrapped so that a throw from the JSON reader also reads as a parse failure.
        parsed = ReplyReader::Parse(reply, &root);
    } catch (...) {
        parsed = false;
    }
    if (!parsed) {
        QUELMI_LOG(kModule, std::string(rule.name) + " json parse error");
        // Only the registration and FindPassword rows hand the raw reply back as the reason; the
        // rest leave `reason` unchanged.
        if (rule.reasonIsReplyOnParseError && reason != nullptr) *reason = reply;
        return -1;
    }
    try {
        std::string first;
        // The readFirst member is read before `result`, so a wrong type there fails the reply even
        // when it is a refusal.
        if (readFirst != nullptr) first = ReplyReader::Text(root, readFirst);
        int status = ResultStatus(root, rule.result);
        if (status != 0) {
            std::string serviceReason = ReplyReader::Text(root, "reason");
            // Read into a local first, so a wrong-typed reason throws and leaves the caller's
            // `reason` unchanged.
            if (reason != nullptr) *reason = std::move(serviceReason);
            return status;
        }
        // The callbacks here assign their out-values only after all their reads, so a throw inside
        // one leaves them unchanged and yields -1.
        int success = onSuccess(root, first);
        // Cleared only after onSuccess returned; FindPassword keeps whatever reason the caller
        // passed in.
        if (reason != nullptr && !rule.keepReasonOnSuccess) reason->clear();
        return success;
    } catch (...) {
        QUELMI_LOG(kModule, FailureText(operation));
        return -1;
    }
}

int NoValues(const Json::Value&, const std::string&) {
    return 0;
}

}  // namespace

const char* Name(Operation operation) {
    return RuleOf(operation).name;
}

std::string FailureText(Operation operation) {
    const Rule& rule = RuleOf(operation);
    return std::string(rule.name) + (rule.failureLogsParseError ? " json parse error" : " exception");
}

int CheckRegistStatus(const std::string& reply, std::string& reason) {
    return Interpret(
        Operation::CheckRegistStatus, reply, &reason,
        [](const Json::Value&, const std::string& hadRegister) { return hadRegister == "y" ? 1 : 0; },
        "hadRegister");
}

int SendRegisterSMS(const std::string& reply, std::string& reason) {
    return Interpret(Operation::SendRegisterSMS, reply, &reason, NoValues);
}

int RegisterUserSMS(const std::string& reply, std::string& reason) {
    return Interpret(Operation::RegisterUserSMS, reply, &reason, NoValues);
}

int FindPassword(const std::string& reply, std::string& reason) {
    return Interpret(Operation::FindPassword, reply, &reason, NoValues);
}

int SearchBalance(const std::string& reply, std::string& reason, BalanceInfo& info) {
    return Interpret(Operation::SearchBalance, reply, &reason,
                     [&info](const Json::Value& root, const std::string&) {
                         using ReplyReader::LeadingDecimal;
                         using ReplyReader::Text;
                         BalanceInfo read;
                         // Balances arrive as text and are scanned with LeadingDecimal, so "12.50
                         // left" reads as 12.5 and a non-numeric text as 0; directCallTime must be
                         // a JSON integer.
                         read.basicbalance = LeadingDecimal(Text(root, "basicbalance"));
                         read.balance = LeadingDecimal(Text(root, "balance"));
                         read.giftbalance = LeadingDecimal(Text(root, "giftbalance"));
                         read.directCallTime = ReplyReader::Int(root, "directCallTime");
                         read.vipvalidday = Text(root, "vipvalidday");
                         read.vip_validtime = Text(root, "vip_validtime");
                         read.display_vaild_date = Text(root, "display_vaild_date");
                         read.valid_date = Text(root, "valid_date");
                         info = std::move(read);
                         return 0;
                     });
}

int ResetPassword(const std::string& reply) {
    return Interpret(Operation::ResetPassword, reply, nullptr,
                     [](const Json::Value& root, const std::string&) {
                         ReplyReader::Text(root, "reason");  // read, not passed back
                         return 0;
                     });
}

int CheckVersion(const std::string& reply, std::string& reason, VersionInfo& info) {
    return Interpret(Operation::CheckVersion, reply, &reason,
                     [&info](const Json::Value& root, const std::string&) {
                         VersionInfo read;
                         read.version = ReplyReader::Text(root, "version");
                         read.downUrl = ReplyReader::Text(root, "downUrl");
                         read.description = ReplyReader::Text(root, "description");
                         info = std::move(read);
                         return 0;
                     });
}

int SearchDisplayValidDay(const std::string& reply, std::string& reason, DisplayInfo& info) {
    return Interpret(Operation::SearchDisplayValidDay, reply, &reason,
                     [&info](const Json::Value& root, const std::string&) {
                         DisplayInfo read;
                         read.validDate = ReplyReader::Text(root, "validDate");
                         read.autopay = ReplyReader::Text(root, "autopay");
                         info = std::move(read);
                         return 0;
                     });
}

int AutoDisplayPay(const std::string& reply, std::string& reason) {
    return Interpret(Operation::AutoDisplayPay, reply, &reason, NoValues);
}

int ManualDisplayPay(const std::string& reply, std::string& reason) {
    return Interpret(Operation::ManualDisplayPay, reply, &reason, NoValues);
}

LoginReply ParseLoginReply(std::string_view reply) {
    LoginReply out;
    try {
        Json::Value root;
        if (!ReplyReader::Parse(reply, &root)) return out;
        // `result` comes as a text; a service that sends it as a number means the same.
        const Json::Value& result = ReplyReader::Object(root)["result"];
        // isInt is checked before ResultStatus because the Text rule would throw on a numeric
        // result; a result of any other type, or a missing one, throws and the catch returns a
        // fresh LoginReply.
        const int status = result.isInt() ? result.asInt() : ResultStatus(root, ResultType::Text);
        LoginReply read;
        read.usable = true;
        // The reason is kept for every status, success included; the account fields are read only
        // for status 0.
        read.reason = ReplyReader::Text(root, "reason");
        if (status == 0) {
            read.accountId = ReplyReader::TextOrInteger(root, "zqid");
            read.mobile = ReplyReader::TextOrInteger(root, "mobile");
            // Display counts as enabled only for the exact text "on".
            read.displayEnabled = ReplyReader::Text(root, "isOpenDisplay") == "on";
        }
        read.status = status;
        return read;
    } catch (...) {
        return LoginReply();
    }
}

}  // namespace ServiceReplies
