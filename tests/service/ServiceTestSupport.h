#pragma once

#include <string>
#include <vector>

#include "SandboxService.h"
#include "app/AppConfig.h"
#include "app/ErrorLog.h"

// A temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// One record of the error log as written.
struct LogRecord {
    std::string module;
    int line = 0;
    std::string reason;
};

// Makes a fresh error log in a temporary folder the process-wide log for the
// lifetime of the object, and reads its records back.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::vector<LogRecord> Records() const;
    std::vector<std::string> Reasons(const std::string& module) const;

private:
    TempFolder folder_;
    ErrorLog log_;
};

// A configuration with the build's keys and the given service addresses.
AppConfig ConfigFor(const std::string& baseUrl, const std::string& locationUrl = std::string());

// Sandbox options naming the service executable built with the tests.
SandboxService::Options ServiceSandboxOptions();

// A plain GET for downloads in tests; false on a transport failure or a status
// other than 200.
bool HttpGet(const std::string& url, std::string* body);
// A POST with a JSON body (as the sandbox gateway reports calls); same rules.
bool HttpPostJson(const std::string& url, const std::string& json, std::string* body);
