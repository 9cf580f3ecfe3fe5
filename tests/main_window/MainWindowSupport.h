#pragma once

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "AppConfig.h"
#include "HttpClient.h"
#include "QuelmiApp.h"
#include "SandboxService.h"
#include "ServerRequest.h"
#include "TestFiles.h"

// Starts `sandbox`, points the configuration at it and logs the demo account
// into a fresh service client held by the application. False when it did not start.
inline bool StartLoggedIn(SandboxService& sandbox, std::string* error) {
    if (!sandbox.Start(error)) return false;
    AppConfig::Set(AppConfig::FromText(ReadFile(sandbox.ClientConfigPath())));
    theApp->SetServerRequest(std::make_unique<ServerRequest>(AppConfig::Get()));
    theApp->serverRequest()->SetAccount(sandbox.DemoAccountId(), sandbox.DemoPassword());
    theApp->accountId = sandbox.DemoAccountId();
    theApp->mobile = sandbox.DemoMobile();
    theApp->password = sandbox.DemoPassword();
    return true;
}

// One of the sandbox's own requests ("sandbox/recharge?…"); its reply text.
inline std::string SandboxRequest(const SandboxService& sandbox, const std::string& pathAndQuery) {
    return HttpClient().Post(sandbox.BaseUrl() + pathAndQuery);
}
