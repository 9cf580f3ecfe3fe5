#pragma once

#include <string>

#include "app/AppServices.h"
#include "app/UserSettings.h"
#include "sqlite/SqliteDB.h"

struct BalanceInfo;

// What a login hands to the session: the name typed into the login window, the
// service's answer and the password that was accepted, and how the login is to
// be remembered.
struct AccountLogin {
    std::string loginName;  // Quelmi number or mobile number, as typed
    std::string accountId;
    std::string mobile;
    std::string password;
    bool displayEnabled = false;
    bool rememberPwd = false;
    bool autoLogin = false;
};

// The logged-in account: its fields, its contact database and its settings file,
// and what is done to the account as a whole (open, password change, caller-ID
// switch, logout and exit). Windows read the fields; only the session's own
// operations change them. One run of the program serves one account: the
// application object owns the session for the whole run.
class AccountSession {
public:
    explicit AccountSession(AppServices& services);
    ~AccountSession();
    AccountSession(const AccountSession&) = delete;
    AccountSession& operator=(const AccountSession&) = delete;

    // What exists for the whole run (service client, telephony wrapper, ...).
    AppServices& services() const { return services_; }

    const std::string& accountId() const { return accountId_; }
    const std::string& mobile() const { return mobile_; }
    const std::string& password() const { return password_; }
    bool displayEnabled() const { return displayEnabled_; }
    // The caller ID the SIP account registers with: the mobile number, "anonymous", or
    // empty before the balance told which.
    const std::string& displayName() const { return displayName_; }
    const std::string& loginName() const { return loginName_; }
    const std::string& userDir() const { return userDir_; }
    const std::string& contactDbPath() const { return contactDbPath_; }

    // The account's contact database ("contact.db" in its user folder) and settings ("user.ini").
    SqliteDB& contactDb() { return contactDb_; }
    UserSettings& userSettings() { return userSettings_; }

    // A login starts with `loginName` (as typed into the login window).
    void BeginLogin(const std::string& loginName) { loginName_ = loginName; }

    // Opens the account after the service accepted the login: takes its fields,
    // hands the account to the service client (if there is one), remembers the
    // login in "loginInfo.db", creates the user folder, opens "contact.db" and
    // reads "user.ini". Returns how "contact.db" opened; a damaged one was set
    // aside under the name put into `setAside`.
    SqliteDB::ContactDbState Open(const AccountLogin& login, std::string* setAside = nullptr);

    // Registers the account's SIP account, the engine started first. With the
    // balance the caller ID is chosen (the mobile number while caller-ID display
    // runs, otherwise "anonymous"); without it none is sent. False when the engine
    // does not run or the account could not be added.
    bool Register(const BalanceInfo* balance);

    // The service accepted `newPassword`: it becomes the account's password for the
    // service client, the SIP registration (replaced) and the remembered login of
    // this account (when its password is remembered). False when the new SIP
    // account could not be added (the change stands either way).
    bool ChangePassword(const std::string& newPassword);

    // True when "loginInfo.db" refused to store the remembered login at the latest
    // Open or ChangePassword (logged): what is remembered is still the old one.
    bool RememberFailed() const { return rememberFailed_; }

    // Caller-ID display on or off: the SIP account registers again with the mobile
    // number or "anonymous". False when the new SIP account could not be added.
    bool SwitchCallerId(bool enabled);

    // Logout: the engine shut down without being destroyed and the wrapper deleted,
    // no remembered login starts by itself any more, the contact database closed.
    void Logout();
    // Quit: the engine shut down and destroyed.
    void Exit();
    // The account is no longer open: fields emptied, contact database closed.
    void Close();

private:
    // Replaces the engine's SIP account with the current password and caller ID.
    // True when there is no engine (nothing to register) or the account was added.
    bool Reregister();

    AppServices& services_;
    std::string accountId_;
    std::string mobile_;
    std::string password_;
    bool displayEnabled_ = false;
    std::string displayName_;
    std::string loginName_;
    std::string userDir_;
    std::string contactDbPath_;
    SqliteDB contactDb_;
    UserSettings userSettings_;
    bool rememberFailed_ = false;
};
