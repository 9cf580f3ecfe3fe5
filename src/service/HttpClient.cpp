/*
 * Implements the blocking POST over libcurl. Each call builds a fresh easy handle and header list,
 * both owned by unique_ptrs whose deleters call the library's free functions, so every return path
 * releases them. The reply is collected through AppendBody into a string capped at one megabyte,
 * and its line endings are rewritten by AsCrlfLines. Failures never throw: they are logged and
 * reported through the returned text.
 */
#include "service/HttpClient.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "app/ErrorLog.h"

namespace {

const char kModule[] = "HttpClient";
const char kUserAgent[] = "Quelmi";
constexpr size_t kMaxErrorText = 255;

// No reply of the service comes near this; a longer one is refused, not collected.
constexpr size_t kMaxReplyBytes = size_t(1) << 20;

// libcurl's write callback. Any return other than size*count aborts the transfer, so a chunk that
// would pass kMaxReplyBytes stops the download instead of being cut short.
size_t AppendBody(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    if (body->size() + size * count > kMaxReplyBytes) return 0;  // ends the transfer with a write error
    body->append(data, size * count);
    return size * count;
}

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

// call_once runs the global init exactly once, even when several threads reach it at the same
// moment.
void EnsureCurlInitialised() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Splits at each LF, drops one CR just before it and appends CR LF; a last line without an LF gets
// one as well. E.g. "a\nb" gives "a\r\nb\r\n", and "\n\n" gives "\r\n\r\n". The reserve allows one
// extra byte per 16.
std::string HttpClient::AsCrlfLines(std::string_view body) {
    std::string out;
    out.reserve(body.size() + body.size() / 16 + 2);
    size_t start = 0;
    while (start < body.size()) {
        size_t end = body.find('\n', start);
        size_t next = end == std::string_view::npos ? body.size() : end + 1;
        if (end == std::string_view::npos) end = body.size();
        size_t lineEnd = end;
        if (lineEnd > start && body[lineEnd - 1] == '\r') --lineEnd;
        out.append(body.substr(start, lineEnd - start));
        out += "\r\n";
        start = next;
    }
    return out;
}

std::string HttpClient::Post(const std::string& url) const {
    EnsureCurlInitialised();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    // The header list is owned as soon as it exists. If the second append fails, the list is
    // released and the request is abandoned.
    curl_slist* raw = curl_slist_append(nullptr, "Content-Type:application/x-www-form-urlencoded");
    std::unique_ptr<curl_slist, SlistDeleter> headers(raw);
    if (raw != nullptr) {
        raw = curl_slist_append(raw, "Accept:   */*");
        if (raw == nullptr) headers.reset();
    }
    if (!curl || !headers) {
        QUELMI_LOG(kModule, "OpenRequest result error");
        return std::string();
    }

    std::string body;
    char errorText[CURL_ERROR_SIZE] = {0};
    CURL* h = curl.get();
    // The && chain stops at the first option the library rejects. Redirects are off and only http
    // and https are allowed. NOSIGNAL keeps libcurl's timeouts from using signals, which matters
    // when this runs off the main thread.
    bool ok = curl_easy_setopt(h, CURLOPT_URL, url.c_str()) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_POST, 1L) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_POSTFIELDS, "") == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, 0L) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeouts_.connectMs) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeouts_.totalMs) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &AppendBody) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_WRITEDATA, &body) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText) == CURLE_OK;
    if (!ok) {
        QUELMI_LOG(kModule, "OpenRequest result error");
        return std::string();
    }

    CURLcode rc = curl_easy_perform(h);
    if (rc != CURLE_OK) {
        // The error buffer's text is preferred because it is more specific than the generic text
        // for the code.
        std::string text = errorText[0] != '\0' ? errorText : curl_easy_strerror(rc);
        if (text.size() > kMaxErrorText) text.resize(kMaxErrorText);
        QUELMI_LOG(kModule, text);
        // The error text is returned where a body would otherwise be.
        return text;
    }
    // The status code is not checked, so an error page comes back like any other body.
    return AsCrlfLines(body);
}
