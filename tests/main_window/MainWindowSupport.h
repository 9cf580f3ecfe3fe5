#pragma once

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "LoggedIn.h"
#include "SandboxService.h"
#include "TestFiles.h"
#include "app/AppConfig.h"
#include "app/QuelmiApp.h"
#include "service/HttpClient.h"
#include "service/ServerRequest.h"

// One of the sandbox's own requests ("sandbox/recharge?…"); its reply text.
inline std::string SandboxRequest(const SandboxService& sandbox, const std::string& pathAndQuery) {
    return HttpClient().Post(sandbox.BaseUrl() + pathAndQuery);
}
