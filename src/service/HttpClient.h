#pragma once

#include <string>
#include <string_view>

// The blocking transport of every account request but login: an HTTP POST of a
// complete URL (all parameters in its query) with an empty body.
class HttpClient {
public:
    // Finite limits instead of the library's defaults, so a silent peer can never
    // hold the caller for ever.
    struct Timeouts {
        long connectMs = 10000;
        long totalMs = 30000;
    };

    HttpClient() = default;
    explicit HttpClient(Timeouts timeouts) : timeouts_(timeouts) {}

    // Sends the POST and returns the reply body of whatever status, each line
    // followed by CR LF. Redirects are not followed. A transport failure returns the
    // library's error text (at most 255 characters), which is also logged under
    // "HttpClient"; a request that cannot be set up returns empty text and logs
    // "OpenRequest result error".
    std::string Post(const std::string& url) const;

    const Timeouts& GetTimeouts() const { return timeouts_; }

    // The body re-written line by line: each line (without its LF or CR LF) followed
    // by CR LF. An empty body stays empty.
    static std::string AsCrlfLines(std::string_view body);

private:
    Timeouts timeouts_;
};

// Initialises libcurl once per process (thread-safe).
void EnsureCurlInitialised();
