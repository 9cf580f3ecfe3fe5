/*
 * Provides shared support for the service tests: a self-removing temporary folder, a capture that
 * makes a fresh error log process-wide and parses its lines back into records, configuration and
 * sandbox options pointed at test servers, and blocking libcurl GET and POST helpers that succeed
 * only on status 200.
 */
#include "ServiceTestSupport.h"

#include <curl/curl.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "TestFiles.h"
#include "app/Gbk.h"

TempFolder::TempFolder() {
    // mkdtemp replaces the trailing XXXXXX in place, so it needs a writable, NUL-terminated copy.
    std::string pattern = (std::filesystem::temp_directory_path() / "quelmi-service-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // If creation fails, path_ stays empty and the destructor removes nothing.
    if (mkdtemp(buffer.data()) != nullptr) path_ = buffer.data();
}

TempFolder::~TempFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

// folder_ is declared before log_, so the folder exists when the log path is built, and it
// outlives the log.
LogCapture::LogCapture() : log_(folder_.Path() + "/Quelmi.log") {
    ErrorLog::SetInstance(&log_);
}

LogCapture::~LogCapture() {
    // This clears the instance rather than restoring any earlier one, so captures should not be
    // nested.
    ErrorLog::SetInstance(nullptr);
}

std::vector<LogRecord> LogCapture::Records() const {
    // The file is converted with Gbk::ToUtf8 before searching, so the label constants below can
    // match.
    std::string text = Gbk::ToUtf8(ReadFile(log_.Path()));
    std::vector<LogRecord> records;
    const std::string kModule = "文件名：", kLine = "  行数：", kTime = "  时间：", kReason = "  出错原因：";
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 2;
        size_t l = line.find(kLine), t = line.find(kTime), r = line.find(kReason);
        // Only lines that start with the module label and contain the line, time and reason labels
        // count; anything else is skipped. Lines are split on CRLF only.
        if (line.compare(0, kModule.size(), kModule) != 0 || l == std::string::npos ||
            t == std::string::npos || r == std::string::npos) {
            continue;
        }
        LogRecord record;
        record.module = line.substr(kModule.size(), l - kModule.size());
        // The line number lies between the line and time labels; atoi gives 0 for non-numeric
        // text, and the time field is not kept.
        record.line = std::atoi(line.substr(l + kLine.size(), t - l - kLine.size()).c_str());
        record.reason = line.substr(r + kReason.size());
        records.push_back(record);
    }
    return records;
}

std::vector<std::string> LogCapture::Reasons(const std::string& module) const {
    std::vector<std::string> reasons;
    for (const LogRecord& record : Records()) {
        if (record.module == module) reasons.push_back(record.reason);
    }
    return reasons;
}

AppConfig ConfigFor(const std::string& baseUrl, const std::string& locationUrl) {
    // Copies the build's configuration; locationUrl is overridden only when a non-empty value is
    // given.
    AppConfig config = AppConfig::Get();
    config.baseUrl = baseUrl;
    if (!locationUrl.empty()) config.locationUrl = locationUrl;
    return config;
}

SandboxService::Options ServiceSandboxOptions() {
    SandboxService::Options options;
    options.executable = QUELMI_SANDBOX_SERVICE;
    return options;
}

namespace {
// Returning the full byte count tells libcurl everything was consumed; any other value would abort
// the transfer.
size_t Append(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}
}  // namespace

namespace {
bool Transfer(const std::string& url, const std::string* json, std::string* body) {
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return false;
    // The body is cleared only after the handle exists, so an init failure leaves it untouched.
    body->clear();
    curl_slist* headers = nullptr;
    if (json != nullptr) {
        headers = curl_slist_append(headers, "Content-Type: application/json");
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        // Setting POSTFIELDS turns the request into a POST. libcurl reads the string through this
        // pointer, so json must outlive curl_easy_perform.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, json->c_str());
    }
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, body);
    // NOSIGNAL stops libcurl from using signals for timeouts; the whole transfer is limited to 20
    // seconds.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 20000L);
    CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    // The status is 0 when no response arrived. The header list is freed only after cleanup,
    // because the handle refers to it until then.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    return rc == CURLE_OK && status == 200;
}
}  // namespace

bool HttpGet(const std::string& url, std::string* body) {
    return Transfer(url, nullptr, body);
}

bool HttpPostJson(const std::string& url, const std::string& json, std::string* body) {
    return Transfer(url, &json, body);
}
