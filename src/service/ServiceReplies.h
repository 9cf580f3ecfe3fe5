#pragma once

#include <string>
#include <string_view>

#include "service/ServiceTypes.h"

// Reading the reply of each service operation. Every function returns the
// operation's status (0 success, -1 local failure, else the service's code), fills
// `reason` and the out-values as the operation defines, leaves them unchanged on a
// failure, and logs failures under "ServerRequest" with the operation's name.
namespace ServiceReplies {

enum class Operation {
    CheckRegistStatus,
    SendRegisterSMS,
    RegisterUserSMS,
    FindPassword,
    SearchBalance,
    ResetPassword,
    CheckVersion,
    SearchDisplayValidDay,
    AutoDisplayPay,
    ManualDisplayPay,
};

const char* Name(Operation operation);

// The log reason written when anything but JSON parsing fails in the operation:
// its name followed by " exception" (" json parse error" for the two payment
// operations).
std::string FailureText(Operation operation);

int CheckRegistStatus(const std::string& reply, std::string& reason);
int SendRegisterSMS(const std::string& reply, std::string& reason);
int RegisterUserSMS(const std::string& reply, std::string& reason);
int FindPassword(const std::string& reply, std::string& reason);
int SearchBalance(const std::string& reply, std::string& reason, BalanceInfo& info);
int ResetPassword(const std::string& reply);
int CheckVersion(const std::string& reply, std::string& reason, VersionInfo& info);
int SearchDisplayValidDay(const std::string& reply, std::string& reason, DisplayInfo& info);
int AutoDisplayPay(const std::string& reply, std::string& reason);
int ManualDisplayPay(const std::string& reply, std::string& reason);

// The login reply: `result` is a text holding the code. Not logged here; a reply
// that is not JSON, lacks `result` or has a member of the wrong type gives -1.
LoginReply ParseLoginReply(std::string_view reply);

}  // namespace ServiceReplies
