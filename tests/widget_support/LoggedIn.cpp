/*
 * Test login helpers: StartLoggedIn points configuration, service client and session at the
 * sandbox, in that order, so the session opens against the sandbox's demo account.
 */
#include "LoggedIn.h"

#include <fstream>
#include <memory>
#include <sstream>

#include "SandboxService.h"
#include "app/AppConfig.h"
#include "app/QuelmiApp.h"
#include "service/ServerRequest.h"

AccountLogin DemoLogin(const SandboxService& sandbox) {
    AccountLogin login;
    login.loginName = sandbox.DemoAccountId();
    login.accountId = sandbox.DemoAccountId();
    login.mobile = sandbox.DemoMobile();
    login.password = sandbox.DemoPassword();
    return login;
}

AccountSession* StartLoggedIn(SandboxService& sandbox, std::string* error) {
    CQuelmiApp* app = CQuelmiApp::Instance();
    if (app == nullptr) {
        if (error != nullptr) *error = "no application object";
        return nullptr;
    }
    // A sandbox that is already running is reused, not restarted.
    if (!sandbox.Running() && !sandbox.Start(error)) return nullptr;
    std::ifstream file(sandbox.ClientConfigPath(), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    AppConfig::Set(AppConfig::FromText(text.str()));
    // Built after AppConfig::Set, so the client reads the sandbox's configuration.
    app->SetServerRequest(std::make_unique<ServerRequest>(AppConfig::Get()));
    // Only ContactDbState::Failed counts as failure; every other state returns the session.
    if (app->session().Open(DemoLogin(sandbox)) == SqliteDB::ContactDbState::Failed) {
        if (error != nullptr) *error = "contact.db did not open";
        return nullptr;
    }
    return &app->session();
}
