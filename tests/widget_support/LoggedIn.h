#pragma once

#include <string>

#include "app/AccountSession.h"
#include "app/QuelmiApp.h"

class SandboxService;

// The sandbox's demo account as a login hands it to the session (signed in with
// its account id, nothing remembered).
AccountLogin DemoLogin(const SandboxService& sandbox);

// Starts `sandbox` unless it runs, points the configuration at it, hands the
// application object a service client aimed at it and opens the demo account in
// the application's session, as a login does: its user folder, "contact.db" and
// "user.ini" in the data folder. The session, or null (with `error`) when the
// sandbox did not start or "contact.db" could not be opened.
AccountSession* StartLoggedIn(SandboxService& sandbox, std::string* error = nullptr);

// The application object's session and services, for the windows a test makes.
inline AccountSession& TestSession() {
    return CQuelmiApp::Instance()->session();
}
inline AppServices& TestServices() {
    return *CQuelmiApp::Instance();
}
