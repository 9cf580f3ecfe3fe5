/*
 * Decides whether a failed request's reason may be shown to the user, and logs every other reason
 * in a bounded, single-line form.
 */
#include "service/ServiceFailure.h"

#include "app/ErrorLog.h"

namespace ServiceFailure {

const char kNetworkText[] = "网络连接失败，请稍后再试";
const char kRefusedText[] = "操作失败，请稍后再试";

namespace {

constexpr size_t kMaxShownBytes = 200;
constexpr size_t kMaxLoggedBytes = 300;

}  // namespace

std::string LogExcerpt(const std::string& text) {
    const size_t limit = kMaxLoggedBytes;
    size_t end = text.size();
    if (end > limit) {
        end = limit;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    }
    std::string line = text.substr(0, end);
    for (char& c : line) {
        // Bytes from 0x80 up are compared unsigned and left alone, so UTF-8 text survives.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    return line;
}

bool IsPlainReason(const std::string& reason) {
    if (reason.size() > kMaxShownBytes) return false;
    bool visible = false;
    for (char c : reason) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '<' || c == '>') return false;
        if (c != ' ') visible = true;
    }
    return visible;
}

std::string UserText(int status, const std::string& reason, const std::string& module,
                     const std::string& operation) {
    // A local failure never shows its reason, even a plain one.
    if (status != -1 && IsPlainReason(reason)) return reason;
    QUELMI_LOG(module, operation + " failed (" + std::to_string(status) + "): " + LogExcerpt(reason));
    return status == -1 ? kNetworkText : kRefusedText;
}

}  // namespace ServiceFailure
