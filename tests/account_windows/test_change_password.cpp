/*
 * Drives the change-password page of a logged-in demo account against the sandbox service. The
 * tests cover the form checks that must fail before any request, a refused change and a successful
 * one, the remembered login in an SQLite store (also with a full disk), the show-password box and
 * the forgot link. ChangeWithSipTest adds a SIP network run by Kamailio, so the telephony
 * wrapper's re-registration with the new password can be checked. TearDown reads the password the
 * service holds through its recovery SMS and puts the demo password back, so the tests do not
 * depend on each other's order.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCheckBox>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "AccountTestSupport.h"
#include "FullDisk.h"
#include "LoggedIn.h"
#include "SipNetwork.h"
#include "TestRig.h"
#include "WavFile.h"
#include "account/ModifyPwdDlg.h"
#include "controls/LinkButton.h"
#include "shared/AccountRegistration.h"
#include "stores/LoginStore.h"
#include "telephony/PjsuaApp.h"

namespace {

// Upper bound, in milliseconds, for every SIP wait and pump in this file.
constexpr int kWaitMs = 20000;

// The change page of a logged-in demo account.
class ChangePasswordTest : public testing::Test {
protected:
    // The order matters: the service client is aimed at the sandbox, the session is logged in, and
    // the client gets the same password. The page is then shown and reset, so every test starts
    // from an empty form.
    void SetUp() override {
        ServerRequest* service = UseSandboxService();
        account = Sandbox().DemoAccountId();
        oldPassword = Sandbox().DemoPassword();
        LogIn(oldPassword);
        service->SetAccount(account, oldPassword);
        page.show();
        page.ResetPage();
    }
    // The demo account gets its first password back for the tests that follow.
    void TearDown() override {
        CQuelmiApp::Instance()->SetPjsuaApp(nullptr);
        TestSession().Close();
        // ServicePassword asks through password recovery, so it works whatever password a test
        // left on the service.
        const std::string now = ServicePassword();
        if (now != oldPassword) {
            // The client must carry the password the service holds now, or ResetPassword would not
            // be accepted. A result of 0 means the demo password is back.
            CQuelmiApp::Instance()->serverRequest()->SetAccount(account, now);
            EXPECT_EQ(CQuelmiApp::Instance()->serverRequest()->ResetPassword(oldPassword), 0);
        }
    }

    // The demo account logged in with `password`, caller-ID display on (the mobile
    // number is the SIP display name), the login remembered with its password.
    void LogIn(const std::string& password) {
        // Tests may call this again to reopen the session with another password, as the case and
        // refusal tests do.
        AccountLogin login = DemoLogin(Sandbox());
        login.password = password;
        login.rememberPwd = true;
        // ASSERT in a void helper only leaves the helper, so the calling test goes on after a
        // failed open.
        ASSERT_NE(TestSession().Open(login), SqliteDB::ContactDbState::Failed);
        TestSession().SwitchCallerId(true);
    }
    // Index 0 is the current box, 1 the new one and 2 the confirmation, the same order as
    // CheckCase::label. There is no bounds check.
    CButtonEdit* Box(int i) const {
        CButtonEdit* boxes[] = {page.CurrentEdit(), page.NewEdit(), page.ConfirmEdit()};
        return boxes[i];
    }
    // Three empty strings mean that no message is shown.
    std::vector<std::string> Messages() const {
        return {Text(page.CurrentMessage()), Text(page.NewMessage()), Text(page.ConfirmMessage())};
    }
    void Fill(const std::string& current, const std::string& fresh, const std::string& confirm) {
        const std::string texts[] = {current, fresh, confirm};
        // Type skips empty texts, so an empty field keeps its hint.
        for (int i = 0; i < 3; ++i) Type(Box(i), QString::fromStdString(texts[i]));
    }
    // The password the service holds now, as its recovery SMS tells it.
    std::string ServicePassword() {
        std::string reason;
        const std::string mobile = Sandbox().DemoMobile();
        // On a failed request, the result starts with "?" followed by the reason, so a mismatch in
        // the test shows why.
        if (CQuelmiApp::Instance()->serverRequest()->FindPassword(mobile, reason) != 0) return "?" + reason;
        const std::string sms = Sandbox().LastSms(mobile);
        const std::string marker = "密码是";
        const size_t at = sms.find(marker);
        // When the marker is missing, at is npos and this find also returns npos, so the check
        // below catches both cases.
        const size_t end = sms.find("。", at);
        if (at == std::string::npos || end == std::string::npos) return "?" + sms;
        // For example, an SMS holding "密码是abc123。" gives "abc123". The offsets count UTF-8 bytes,
        // which is why marker.size() is used.
        return sms.substr(at + marker.size(), end - at - marker.size());
    }

    std::string account;
    std::string oldPassword;
    // The page is built in the fixture's constructor, before SetUp has logged anyone in.
    CModifyPwdDlg page{TestSession()};
};

struct CheckCase {
    const char* name;
    const char* current;  // "@" stands for the current password
    const char* fresh;
    const char* confirm;
    int label;  // 0 current, 1 new, 2 confirmation
    const char* message;
};

// The order of the checks is: current password, then a new length of 6-15 ("new short" has 5
// characters, "new long" has 16), then the confirmation. An empty confirmation counts as a
// mismatch.
const CheckCase kChecks[] = {
    {"current empty", "", "abc123", "abc123", 0, "当前密码错误"},
    {"current wrong", "nope1234", "abc123", "abc123", 0, "当前密码错误"},
    {"new empty", "@", "", "", 1, "请输入6-15位的新密码"},
    {"new short", "@", "abc12", "abc12", 1, "请输入6-15位的新密码"},
    {"new long", "@", "abcdefghij123456", "abcdefghij123456", 1, "请输入6-15位的新密码"},
    {"confirmation empty", "@", "abc123", "", 2, "两次输入的密码不一致，请重新输入"},
    {"confirmation different", "@", "abc123", "abc124", 2, "两次输入的密码不一致，请重新输入"},
};

class ChangeCheckTest : public ChangePasswordTest, public testing::WithParamInterface<CheckCase> {};

TEST_P(ChangeCheckTest, ShowsTheFirstFailedCheckAloneAndSendsNothing) {
    const CheckCase& check = GetParam();
    // Messages of an earlier try are emptied first.
    for (CStaticEx* label : {page.CurrentMessage(), page.NewMessage(), page.ConfirmMessage()})
        label->setText("x");
    // "@" is replaced by the real demo password, so that only the later check can fail.
    const std::string current = std::string(check.current) == "@" ? oldPassword : check.current;
    Fill(current, check.fresh, check.confirm);
    // The count is taken after typing, so only requests started by the click would raise it.
    const size_t requests = RequestCount();
    MessageBoxAnswerer boxes;
    Click(page.ModifyButton());
    // All three labels are expected empty except the failed one, so a stale or second message
    // makes the test fail.
    std::vector<std::string> expected(3);
    expected[check.label] = check.message;
    EXPECT_EQ(Messages(), expected);
    EXPECT_EQ(page.focusWidget(), Box(check.label));
    EXPECT_EQ(RequestCount(), requests);
    EXPECT_TRUE(boxes.seen.empty());
    // The session still holds the old password after a failed check.
    EXPECT_EQ(CQuelmiApp::Instance()->session().password(), oldPassword);
}

// CaseName turns the spaces into underscores, for example "current empty" becomes "current_empty".
INSTANTIATE_TEST_SUITE_P(Form, ChangeCheckTest, testing::ValuesIn(kChecks),
                         [](const testing::TestParamInfo<CheckCase>& info) {
                             return CaseName(info.param.name);
                         });

// Lets gtest print a failing case by its name instead of as raw bytes.
void PrintTo(const CheckCase& check, std::ostream* out) {
    *out << check.name;
}

// The session holds "Secret12", so typing "secret12" fails: the comparison is case-sensitive.
TEST_F(ChangePasswordTest, CurrentPasswordDifferingInCaseIsWrong) {
    LogIn("Secret12");
    Fill("secret12", "abc123", "abc123");
    Click(page.ModifyButton());
    EXPECT_EQ(Text(page.CurrentMessage()), "当前密码错误");
}

TEST_F(ChangePasswordTest, RefusalShowsTheFixedTextAndChangesNothing) {
    // The service holds another password than the one the client believes in.
    LogIn("Wrong1234");
    CQuelmiApp::Instance()->serverRequest()->SetAccount(account, "Wrong1234");
    // The typed current password matches the session's, so the local check passes and the service
    // is asked and refuses.
    Fill("Wrong1234", "abc123", "abc123");
    MessageBoxAnswerer boxes;
    Click(page.ModifyButton());
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].title.toStdString(), "提示");
    EXPECT_EQ(boxes.seen[0].text.toStdString(), "密码修改失败，请稍后再试");
    EXPECT_EQ(CQuelmiApp::Instance()->session().password(), "Wrong1234");
    EXPECT_EQ(CQuelmiApp::Instance()->serverRequest()->password, "Wrong1234");
    // After a refusal, the form keeps what the user typed.
    EXPECT_EQ(page.NewEdit()->text().toStdString(), "abc123");
    EXPECT_EQ(ServicePassword(), oldPassword);
}

TEST_F(ChangePasswordTest, ChangeUpdatesServiceAppAndClient) {
    const std::string newPassword = "Fresh2024";
    Fill(oldPassword, newPassword, newPassword);
    // The box is checked first, so the test can see that the reset after success unchecks it.
    page.ShowBox()->setChecked(true);
    MessageBoxAnswerer boxes;
    Click(page.ModifyButton());
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].title.toStdString(), "提示");
    EXPECT_EQ(boxes.seen[0].text.toStdString(), "密码修改成功");
    EXPECT_EQ(CQuelmiApp::Instance()->session().password(), newPassword);
    EXPECT_EQ(CQuelmiApp::Instance()->serverRequest()->password, newPassword);
    EXPECT_EQ(ServicePassword(), newPassword);
    // The page is empty again and masked.
    EXPECT_FALSE(page.ShowBox()->isChecked());
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(Box(i)->IsHintShown()) << i;
        EXPECT_TRUE(Box(i)->IsPasswordMode()) << i;
    }
    EXPECT_EQ(Messages(), std::vector<std::string>(3));
    EXPECT_EQ(page.focusWidget(), page.CurrentEdit());

    // A new password equal to the current one is sent like any other.
    Fill(newPassword, newPassword, newPassword);
    // The answerer still lives, so the second box is at index 1. The rising request count shows
    // that the change was really sent.
    const size_t requests = RequestCount();
    Click(page.ModifyButton());
    ASSERT_EQ(boxes.seen.size(), 2u);
    EXPECT_EQ(boxes.seen[1].text.toStdString(), "密码修改成功");
    EXPECT_GT(RequestCount(), requests);
}

// A remembered login keeps up with the change: the next start logs in with the new password.
TEST_F(ChangePasswordTest, RememberedLoginTakesTheNewPassword) {
    // The login store is opened in a temporary folder, and LogIn runs again after it so that the
    // remembered row lands in this store.
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    SqliteDB& logins = CQuelmiApp::Instance()->loginDb();
    ASSERT_TRUE(logins.OpenLoginDb(data.filePath("loginInfo.db").toStdString()));
    LogIn(oldPassword);
    const std::string newPassword = "Kept2024";
    Fill(oldPassword, newPassword, newPassword);
    MessageBoxAnswerer boxes;
    Click(page.ModifyButton());
    ASSERT_EQ(boxes.seen.size(), 1u);
    ASSERT_EQ(boxes.seen[0].text.toStdString(), "密码修改成功");
    // The row is read before the store is closed.
    const std::optional<RememberedLogin> row = LoginStore(logins).Find(account);
    logins.Close();
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->password, newPassword);
    EXPECT_TRUE(row->rememberPwd);
    EXPECT_FALSE(row->autoLogin);
}

// A remembered login the disk cannot take the new password into: the change
// stands, and the user hears that the next login needs the new password typed.
TEST_F(ChangePasswordTest, ANewPasswordTheDiskCannotRememberIsTold) {
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    FullDisk disk;
    ASSERT_TRUE(disk.Registered());
    SqliteDB& logins = CQuelmiApp::Instance()->loginDb();
    const std::string path = data.filePath("loginInfo.db").toStdString();
    ASSERT_TRUE(logins.OpenLoginDb(path));
    LogIn(oldPassword);
    const std::string newPassword = "Full2024";
    Fill(oldPassword, newPassword, newPassword);
    MessageBoxAnswerer boxes;
    // The full disk is switched on only around the click, so only the writes that happen during
    // the change meet it.
    disk.Fill(true, path);
    Click(page.ModifyButton());
    disk.Fill(false);
    ASSERT_EQ(boxes.seen.size(), 2u);
    EXPECT_EQ(boxes.seen[0].text.toStdString(), "密码修改成功");
    EXPECT_EQ(boxes.seen[1].text.toStdString(), "新密码未能记住，下次登录请输入新密码");
    // The change holds in the session, while the stored row keeps the old password.
    EXPECT_EQ(TestSession().password(), newPassword);
    const std::optional<RememberedLogin> row = LoginStore(logins).Find(account);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->password, oldPassword);
}

// Checking the box unmasks all three boxes and unchecking masks them again. After a third check,
// ResetPage must uncheck the box, so newly typed text is masked.
TEST_F(ChangePasswordTest, ShowPasswordUnmasksTheBoxesUntilReset) {
    Fill("abc123", "def456", "ghi789");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Box(i)->echoMode(), QLineEdit::Password) << i;
    Click(page.ShowBox());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Box(i)->echoMode(), QLineEdit::Normal) << i;
    Click(page.ShowBox());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Box(i)->echoMode(), QLineEdit::Password) << i;
    Click(page.ShowBox());
    page.ResetPage();
    EXPECT_FALSE(page.ShowBox()->isChecked());
    Type(page.CurrentEdit(), "abc123");
    EXPECT_EQ(page.CurrentEdit()->echoMode(), QLineEdit::Password);
}

TEST_F(ChangePasswordTest, ForgotLinkAsksForTheFindPage) {
    QSignalSpy spy(&page, &CModifyPwdDlg::showFindPwd);
    Click(page.ForgotLink());
    // The signal may already have come during Click's wait; if not, the spy waits up to 5 s.
    ASSERT_TRUE(spy.count() == 1 || spy.wait(5000));
    EXPECT_EQ(spy.count(), 1);
}

// The password of `user` in the subscriber table of an SQLite file ("?" when none).
std::string SubscriberPassword(const std::string& file, const std::string& user) {
    // The file is opened read-only. sqlite3_close runs even when the open failed, and finalize
    // accepts a null statement.
    sqlite3* db = nullptr;
    std::string password = "?";
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* read = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT password FROM subscriber WHERE username = ?1", -1, &read,
                               nullptr) == SQLITE_OK) {
            sqlite3_bind_text(read, 1, user.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(read) == SQLITE_ROW)
                password = reinterpret_cast<const char*>(sqlite3_column_text(read, 0));
        }
        sqlite3_finalize(read);
    }
    sqlite3_close(db);
    return password;
}

// Sets the password of `user` in the subscriber table Kamailio reads.
bool SetSubscriberPassword(const std::string& file, const std::string& user, const std::string& password) {
    sqlite3* db = nullptr;
    bool written = false;
    if (sqlite3_open(file.c_str(), &db) == SQLITE_OK) {
        sqlite3_stmt* write = nullptr;
        if (sqlite3_prepare_v2(db, "UPDATE subscriber SET password = ?1 WHERE username = ?2", -1, &write,
                               nullptr) == SQLITE_OK) {
            sqlite3_bind_text(write, 1, password.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(write, 2, user.c_str(), -1, SQLITE_TRANSIENT);
            // The result is true only when exactly one row changed, so an unknown user gives
            // false.
            written = sqlite3_step(write) == SQLITE_DONE && sqlite3_changes(db) == 1;
        }
        sqlite3_finalize(write);
    }
    sqlite3_close(db);
    return written;
}

// A telephony wrapper bound to loopback, playing a tone file instead of a microphone.
std::unique_ptr<PjsuaApp> MakePhone(const QTemporaryDir& dir, const std::string& name) {
    // Each wrapper gets its own data folder and recording, named by `name`. The shared tone.wav is
    // rewritten on every call. The result is null when init fails.
    PjsuaEnvironment environment;
    environment.dataDir = dir.path().toStdString() + "/" + name;
    environment.bindAddress = "127.0.0.1";
    environment.useFiles = true;
    environment.playFile = dir.path().toStdString() + "/tone.wav";
    environment.recordFile = dir.path().toStdString() + "/" + name + ".wav";
    WavFile::WriteTone(environment.playFile, 1000, 0.5, 1000);
    auto phone = std::make_unique<PjsuaApp>([] { return true; }, environment);
    return phone->PjsuaAppInit() ? std::move(phone) : nullptr;
}

// The registration status a fresh wrapper gets for `user` with `password`.
int RegisterOnce(const QTemporaryDir& dir, const SipNetwork& network, const std::string& user,
                 const std::string& password) {
    // The result is -1 when no wrapper or account could be made. Otherwise it is the status after
    // pumping until it is nonzero, which stays 0 if no answer came within kWaitMs. The probe's
    // account is removed before returning.
    std::unique_ptr<PjsuaApp> probe = MakePhone(dir, "probe");
    if (!probe || !probe->PjCreateAccount(user, password, network.Server(), "probe")) return -1;
    SipNetwork::Pump([&] { return probe->RegistrationStatus() != 0; }, kWaitMs);
    const int status = probe->RegistrationStatus();
    probe->PjRemoveAccount();
    return status;
}

// The page with a telephony wrapper registered at a SIP network of its own.
class ChangeWithSipTest : public ChangePasswordTest {
protected:
    // The base SetUp logs in first, and the test then needs a Kamailio binary. The network starts
    // with the demo account and its old password as its only subscriber, and the app's SIP server
    // is set to it. A wrapper is then registered with the session's display name, and the test
    // waits for both the registrar's save and status 200.
    void SetUp() override {
        ChangePasswordTest::SetUp();
        QUELMI_REQUIRE_COMPONENT(!SipNetwork::KamailioBinary().empty(), "Kamailio");
        SipNetwork::Options options;
        options.kamailioTemplate = QUELMI_SIP_TEMPLATE;
        options.gatewayBinary = QUELMI_GATEWAY_BIN;
        options.subscribers = {{account, oldPassword}};
        network = std::make_unique<SipNetwork>(options);
        std::string error;
        ASSERT_TRUE(network->Start(&error)) << error;
        // AppConfig is copied, changed and set back, so all other fields stay as the sandbox left
        // them.
        AppConfig config = AppConfig::Get();
        config.sipServer = network->Server();
        AppConfig::Set(config);
        ASSERT_TRUE(dir.isValid());
        CQuelmiApp::Instance()->SetPjsuaApp(MakePhone(dir, "client"));
        phone = CQuelmiApp::Instance()->pjsuaApp();
        ASSERT_NE(phone, nullptr);
        ASSERT_TRUE(phone->PjCreateAccount(account, oldPassword, network->Server(),
                                           CQuelmiApp::Instance()->session().displayName()));
        ASSERT_FALSE(
            network->WaitForRegistrarLine({"REGISTER-SAVED", "user=" + account, "contacts=1"}, kWaitMs)
                .empty());
        ASSERT_TRUE(SipNetwork::Pump([&] { return phone->RegistrationStatus() == 200; }, kWaitMs));
    }
    // Kamailio's own subscriber table (the service keeps its rows in its state file).
    std::string KamailioDb() const { return network->Dir() + "/accounts.sqlite"; }

    std::unique_ptr<SipNetwork> network;
    QTemporaryDir dir;
    PjsuaApp* phone = nullptr;
};

TEST_F(ChangeWithSipTest, SipAccountReRegistersAndOnlyTheNewPasswordIsAccepted) {
    // Kamailio's table gets the row the service will hold before the page re-registers.
    const std::string newPassword = "Sip4Fresh";
    ASSERT_TRUE(SetSubscriberPassword(KamailioDb(), account, newPassword));
    Fill(oldPassword, newPassword, newPassword);
    MessageBoxAnswerer boxes;
    Click(page.ModifyButton());
    ASSERT_EQ(boxes.seen.size(), 1u);
    ASSERT_EQ(boxes.seen[0].text.toStdString(), "密码修改成功");
    // The service's state file now holds the new password.
    EXPECT_EQ(SubscriberPassword(Sandbox().StatePath(), account), newPassword);

    // The wrapper registers the account again, with the new password, and nothing more is said.
    EXPECT_EQ(phone->SipUser(), account);
    EXPECT_EQ(phone->SipServer(), network->Server());
    EXPECT_FALSE(network->WaitForRegistrarLine({"REGISTER-SAVED", "user=" + account}, kWaitMs).empty());
    // Waiting() turning false means the page's re-registration has finished.
    EXPECT_TRUE(SipNetwork::Pump([&] { return !page.Registration()->Waiting(); }, kWaitMs));
    EXPECT_EQ(phone->RegistrationStatus(), 200);
    EXPECT_EQ(boxes.seen.size(), 1u);

    // Kamailio now refuses the old password and accepts the new one.
    const int oldStatus = RegisterOnce(dir, *network, account, oldPassword);
    EXPECT_NE(oldStatus, 200);
    EXPECT_NE(oldStatus, 0);
    EXPECT_EQ(RegisterOnce(dir, *network, account, newPassword), 200);
}

// The SIP server refuses the new password: the change stands, and the user is told
// after its success that calls cannot be made.
TEST_F(ChangeWithSipTest, RefusedReRegistrationIsToldAfterTheSuccess) {
    // Kamailio's table is left with the old password, so the re-registration with the new one is
    // refused with 401.
    const std::string newPassword = "Sip4Refused";
    Fill(oldPassword, newPassword, newPassword);
    MessageBoxAnswerer boxes;
    Click(page.ModifyButton());
    // The second box can come after Click's wait has ended, so the test pumps until both boxes
    // have been seen.
    ASSERT_TRUE(SipNetwork::Pump([&] { return boxes.seen.size() == 2; }, kWaitMs));
    EXPECT_EQ(boxes.seen[0].text.toStdString(), "密码修改成功");
    EXPECT_EQ(boxes.seen[1].text, AccountRegistration::FailureText(401));
    EXPECT_EQ(boxes.seen[1].title.toStdString(), "提示");
    EXPECT_EQ(CQuelmiApp::Instance()->session().password(), newPassword);
    // The wrapper keeps running after the refusal; only its registration status shows the failure.
    EXPECT_TRUE(phone->IsRunning());
    EXPECT_EQ(phone->RegistrationStatus(), 401);
}

}  // namespace
