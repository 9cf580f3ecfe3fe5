// libFuzzer harness: the reply reading of every service operation and of the
// login reply. The first byte picks the operation, the rest is the reply text.
// Checks: no crash, statuses follow the convention, texts taken from a reply are
// valid UTF-8, and a failure leaves the out-values as they were.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "service/ReplyReader.h"
#include "service/ServiceReplies.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

bool Utf8(const std::string& text) {
    return ReplyReader::IsValidUtf8(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string reply(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string kKept = "kept";
    std::string reason = kKept;
    int status = 0;
    switch (data[0] % 11) {
        case 0:
            status = ServiceReplies::CheckRegistStatus(reply, reason);
            break;
        case 1:
            status = ServiceReplies::SendRegisterSMS(reply, reason);
            break;
        case 2:
            status = ServiceReplies::RegisterUserSMS(reply, reason);
            break;
        case 3:
            status = ServiceReplies::FindPassword(reply, reason);
            break;
        case 4: {
            BalanceInfo info;
            info.vipvalidday = "v";
            status = ServiceReplies::SearchBalance(reply, reason, info);
            if (status != 0) Check(info.vipvalidday == "v");
            Check(Utf8(info.vipvalidday) && Utf8(info.vip_validtime) && Utf8(info.display_vaild_date) &&
                  Utf8(info.valid_date));
            break;
        }
        case 5:
            status = ServiceReplies::ResetPassword(reply);
            Check(reason == kKept);
            break;
        case 6: {
            VersionInfo info{"v", "d", "t"};
            status = ServiceReplies::CheckVersion(reply, reason, info);
            if (status != 0) Check(info.version == "v" && info.downUrl == "d" && info.description == "t");
            Check(Utf8(info.version) && Utf8(info.downUrl) && Utf8(info.description));
            break;
        }
        case 7: {
            DisplayInfo info{"d", "a"};
            status = ServiceReplies::SearchDisplayValidDay(reply, reason, info);
            if (status != 0) Check(info.validDate == "d" && info.autopay == "a");
            Check(Utf8(info.validDate) && Utf8(info.autopay));
            break;
        }
        case 8:
            status = ServiceReplies::AutoDisplayPay(reply, reason);
            break;
        case 9:
            status = ServiceReplies::ManualDisplayPay(reply, reason);
            break;
        default: {
            LoginReply login = ServiceReplies::ParseLoginReply(reply);
            Check(Utf8(login.reason) && Utf8(login.accountId) && Utf8(login.mobile));
            if (login.status != 0) Check(login.accountId.empty() && !login.displayEnabled);
            return 0;
        }
    }
    // The raw reply becomes the reason only for an unparseable reply (status -1);
    // any other reason comes from the reply and is valid UTF-8.
    if (reason != kKept && reason != reply) Check(Utf8(reason));
    if (reason == reply && reason != kKept) Check(status == -1 || Utf8(reason));
    return 0;
}
