#pragma once

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "AppConfig.h"
#include "HttpClient.h"
#include "LoggedIn.h"
#include "QuelmiApp.h"
#include "SandboxService.h"
#include "ServerRequest.h"

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One of the sandbox's own requests ("sandbox/recharge?…"); its reply text.
inline std::string SandboxRequest(const SandboxService& sandbox, const std::string& pathAndQuery) {
    return HttpClient().Post(sandbox.BaseUrl() + pathAndQuery);
}
