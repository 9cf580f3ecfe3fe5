#include "app/AccountSession.h"

#include "app/AppConfig.h"
#include "app/DataPaths.h"
#include "app/ErrorLog.h"
#include "service/ServerRequest.h"
#include "service/ServiceTypes.h"
#include "stores/LoginStore.h"
#include "telephony/PjsuaApp.h"

namespace {
// The log keeps the names of the windows these steps were first written in.
constexpr char kLoginModule[] = "DlgLogin";
constexpr char kPasswordModule[] = "ModifyPwdDlg";
constexpr char kMainModule[] = "quelmiDlg";
}  // namespace

AccountSession::AccountSession(AppServices& services) : services_(services) {}

AccountSession::~AccountSession() {
    contactDb_.Close();
}

SqliteDB::ContactDbState AccountSession::Open(const AccountLogin& login, std::string* setAside) {
    loginName_ = login.loginName;
    displayEnabled_ = login.displayEnabled;
    mobile_ = login.mobile;
    accountId_ = login.accountId;
    password_ = login.password;
    if (ServerRequest* request = services_.serverRequest()) request->SetAccount(accountId_, password_);

    // A row the database refused (a full disk; logged by the store) leaves the
    // remembered login as it was: the window tells the user. A file that could
    // not be opened at all was told at start-up.
    SqliteDB& logins = services_.loginDb();
    rememberFailed_ =
        logins.IsOpen() &&
        !LoginStore(logins, kLoginModule).Save(loginName_, password_, login.rememberPwd, login.autoLogin);

    userDir_ = DataPaths::UserDir(services_.dataDir(), accountId_);
    DataPaths::CreateFolder(userDir_);
    contactDbPath_ = userDir_ + "/contact.db";
    std::string aside;
    contactDb_.Close();
    const SqliteDB::ContactDbState state = contactDb_.OpenContactDbRecovering(contactDbPath_, aside);
    if (setAside != nullptr) *setAside = aside;
    userSettings_.Load(userDir_ + "/user.ini");
    return state;
}

bool AccountSession::Register(const BalanceInfo* balance) {
    // The callee sees the subscriber's mobile number only while caller-ID display runs.
    std::string display;
    if (balance != nullptr) {
        display = (balance->display_vaild_date == "0天" || !displayEnabled_) ? "anonymous" : mobile_;
        displayName_ = display;
    }
    PjsuaApp* engine = services_.StartEngine() ? services_.pjsuaApp() : nullptr;
    return engine != nullptr &&
           engine->PjCreateAccount(accountId_, password_, AppConfig::Get().sipServer, display);
}

bool AccountSession::ChangePassword(const std::string& newPassword) {
    password_ = newPassword;
    if (ServerRequest* request = services_.serverRequest()) request->SetAccount(accountId_, password_);
    // A remembered login that kept the old password would fail at the next start.
    // (LoginStore logs a refusal; the window tells the user.)
    SqliteDB& logins = services_.loginDb();
    rememberFailed_ =
        logins.IsOpen() && !LoginStore(logins, kPasswordModule).UpdatePassword(loginName_, password_);
    return Reregister();
}

bool AccountSession::SwitchCallerId(bool enabled) {
    displayEnabled_ = enabled;
    displayName_ = enabled ? mobile_ : "anonymous";
    return Reregister();
}

bool AccountSession::Reregister() {
    PjsuaApp* engine = services_.pjsuaApp();
    if (engine == nullptr) return true;
    engine->PjRemoveAccount();
    return engine->PjCreateAccount(accountId_, password_, AppConfig::Get().sipServer, displayName_);
}

void AccountSession::Logout() {
    services_.DestroyPjsuaApp(false);
    if (!LoginStore(services_.loginDb()).ClearAutoLogin())
        QUELMI_LOG(kMainModule, "OnBnClickedButtonLogout exception 检查sql语句是否正确");
    contactDb_.Close();
}

void AccountSession::Exit() {
    services_.DestroyPjsuaApp(true);
}

void AccountSession::Close() {
    contactDb_.Close();
    accountId_.clear();
    mobile_.clear();
    password_.clear();
    displayEnabled_ = false;
    displayName_.clear();
    loginName_.clear();
    userDir_.clear();
    contactDbPath_.clear();
    userSettings_ = UserSettings();
    rememberFailed_ = false;
}
