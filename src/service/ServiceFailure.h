#pragma once

#include <string>

// What the user reads when an account request did not succeed. Only a refusal
// the service explains in plain words reaches the user as it is; every other
// failure (no connection, a cut connection, an HTTP error page, a reply that is
// not the service's, a refusal without a reason) reads as one fixed text, and
// its raw reason goes to the error log instead.
namespace ServiceFailure {

extern const char kNetworkText[];  // "网络连接失败，请稍后再试": a local failure (-1)
extern const char kRefusedText[];  // "操作失败，请稍后再试": a refusal without a usable reason

// True when `reason` can be shown as it is: not empty or blank, at most 200
// bytes, without control characters and without markup (no '<' or '>').
bool IsPlainReason(const std::string& reason);

// A raw reason as the error log keeps it: at most 300 bytes, never cut inside
// a UTF-8 sequence, every control character (line breaks too) made a blank.
std::string LogExcerpt(const std::string& reason);

// The text for a request `operation` that ended with `status` (not 0) and
// `reason`: the reason itself for a service refusal (status other than -1) with
// a plain reason; otherwise the fixed text for the status, after the raw
// reason (LogExcerpt) has been logged under `module` as
// "<operation> failed (<status>): <reason>".
std::string UserText(int status, const std::string& reason, const std::string& module,
                     const std::string& operation);

}  // namespace ServiceFailure
