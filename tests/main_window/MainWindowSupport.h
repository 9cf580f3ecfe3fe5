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
#include "TestFiles.h"

// One of the sandbox's own requests ("sandbox/recharge?…"); its reply text.
inline std::string SandboxRequest(const SandboxService& sandbox, const std::string& pathAndQuery) {
    return HttpClient().Post(sandbox.BaseUrl() + pathAndQuery);
}
