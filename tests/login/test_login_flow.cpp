// Successful logins against the sandbox service and the sandbox SIP network:
// the account set up in the application, the remembered-login row, automatic
// login, and the upgrade of a row stored in plain text.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include "FullDisk.h"
#include "LoggedIn.h"
#include "LoginTestSupport.h"
#include "app/DataPaths.h"
#include "app/QuelmiApp.h"
#include "controls/ButtonEdit.h"
#include "controls/ColorButton.h"
#include "stores/PasswordProtect.h"

namespace {

// Waits for the window to close with success.
bool WaitForSuccess(CDlgLogin& dialog) {
    // Only a successful close yields Accepted; a failed attempt leaves the window open, and the
    // wait runs until WaitUntil gives up.
    return WaitUntil([&] { return dialog.result() == QDialog::Accepted; });
}

}  // namespace

TEST_F(LoginWindowTest, LoginByMobileSetsUpTheAccountAndRegistersAtKamailio) {
    // Registration at the registrar is checked below, which needs Kamailio.
    if (network == nullptr) GTEST_SKIP() << "kamailio is not installed";
    UseEngine();
    // Made before the window opens, so any message box during the login is caught; an empty list
    // means no error was shown.
    MessageWatcher watcher;
    auto dialog = Open();
    const std::string mobile = sandbox->DemoMobile();
    const std::string id = sandbox->DemoAccountId();
    Type(*dialog, QString::fromStdString(mobile), QString::fromStdString(sandbox->DemoPassword()));
    // This click must turn 记住密码 on: the row check at the end expects rememberPwd 1.
    QTest::mouseClick(dialog->RememberBox(), Qt::LeftButton);
    ClickLogin(*dialog);
    ASSERT_TRUE(WaitForSuccess(*dialog));
    EXPECT_TRUE(watcher.texts.empty());

    CQuelmiApp* app = CQuelmiApp::Instance();
    EXPECT_EQ(app->session().loginName(), mobile);
    EXPECT_EQ(app->session().accountId(), id);
    EXPECT_EQ(app->session().mobile(), mobile);
    EXPECT_EQ(app->session().password(), sandbox->DemoPassword());
    EXPECT_EQ(app->serverRequest()->accountId, id);
    EXPECT_TRUE(app->serverRequest()->loggedIn);
    EXPECT_EQ(app->session().userDir(), DataPaths::UserDir(app->dataDir(), id));
    EXPECT_TRUE(QFileInfo(QString::fromStdString(app->session().userDir())).isDir());
    EXPECT_EQ(app->session().contactDbPath(), app->session().userDir() + "/contact.db");
    EXPECT_TRUE(app->session().contactDb().IsOpen());
    EXPECT_EQ(app->session().contactDb().GetPath(), app->session().contactDbPath());
    EXPECT_EQ(app->session().userSettings().iniPath, app->session().userDir() + "/user.ini");
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(app->session().userSettings().iniPath)));
    // The balance request decided the caller identity the SIP account uses.
    EXPECT_TRUE(app->session().displayName() == "anonymous" || app->session().displayName() == mobile)
        << app->session().displayName();
    // The SIP account uses the same caller identity the session decided.
    EXPECT_EQ(app->pjsuaApp()->SipDisplay(), app->session().displayName());
    EXPECT_EQ(app->pjsuaApp()->SipUser(), id);

    // The registrar's own log confirms a saved registration for this user, independent of what the
    // engine reports.
    EXPECT_FALSE(network->WaitForRegistrarLine({"REGISTER-SAVED", "user=" + id}, kWaitMs).empty());
    // Waits for any status first, so a registration still pending is not read as a failure to get
    // 200.
    ASSERT_TRUE(WaitUntil([&] { return app->pjsuaApp()->RegistrationStatus() != 0; }));
    EXPECT_EQ(app->pjsuaApp()->RegistrationStatus(), 200);

    const std::optional<StoredLogin> row = RowOf(mobile);
    ASSERT_TRUE(row.has_value());
    // The stored password is in protected form, and unprotecting it gives back the typed password.
    EXPECT_TRUE(PasswordProtect::IsProtected(row->password));
    EXPECT_EQ(PasswordProtect::Unprotect(row->password), sandbox->DemoPassword());
    EXPECT_EQ(row->rememberPwd, 1);
    EXPECT_EQ(row->autoLogin, 0);
    EXPECT_EQ(row->recentLogin, 1);
}

TEST_F(LoginWindowTest, AutomaticLoginStartsWithoutAClickUntilLogout) {
    UseEngine();
    const std::string id = sandbox->DemoAccountId();
    // A second remembered row without automatic login or the recent flag: the login must pick the
    // flagged row and leave this one with recentLogin 0.
    InsertRow("13900000009", PasswordProtect::Protect("other1234"), 1, 0, 0);
    InsertRow(id, PasswordProtect::Protect(sandbox->DemoPassword()), 1, 1, 1);
    {
        // The login starts while the window opens, in its logging-in state.
        auto dialog = std::make_unique<CDlgLogin>(TestSession());
        // Checked before show: the constructor itself starts the automatic login and switches the
        // buttons.
        EXPECT_TRUE(dialog->IsLoggingIn());
        EXPECT_TRUE(dialog->LoginButton()->isHidden());
        EXPECT_FALSE(dialog->CancelButton()->isHidden());
        dialog->show();
        ASSERT_TRUE(WaitForSuccess(*dialog));
        EXPECT_EQ(CQuelmiApp::Instance()->session().accountId(), id);
        const std::optional<StoredLogin> row = RowOf(id);
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ(row->autoLogin, 1);
        EXPECT_EQ(row->recentLogin, 1);
        EXPECT_EQ(RowOf("13900000009")->recentLogin, 0);
    }
    // Logout clears automatic login on every row: the next window waits for the user.
    ASSERT_TRUE(CQuelmiApp::Instance()->loginDb().Exec("update login set autoLogin=0"));
    auto dialog = Open();
    // Gives any queued start of a login a chance to run before the window is checked for being
    // idle.
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog->IsLoggingIn());
    EXPECT_EQ(dialog->AccountBox()->currentText().toStdString(), id);
    EXPECT_EQ(dialog->PasswordEdit()->text().toStdString(), sandbox->DemoPassword());
    EXPECT_TRUE(dialog->RememberBox()->isChecked());
    EXPECT_FALSE(dialog->AutoLoginBox()->isChecked());
}

TEST_F(LoginWindowTest, PlainTextRowIsShownThenUpgradedAtLogin) {
    UseEngine();
    const std::string id = sandbox->DemoAccountId();
    // The password is stored in plain text: the window shows it as is, and the successful login
    // rewrites it in protected form.
    InsertRow(id, sandbox->DemoPassword(), 1, 0, 1);
    auto dialog = Open();
    EXPECT_EQ(dialog->PasswordEdit()->text().toStdString(), sandbox->DemoPassword());
    EXPECT_TRUE(dialog->RememberBox()->isChecked());
    ClickLogin(*dialog);
    ASSERT_TRUE(WaitForSuccess(*dialog));
    const std::optional<StoredLogin> row = RowOf(id);
    ASSERT_TRUE(row.has_value());
    EXPECT_TRUE(PasswordProtect::IsProtected(row->password));
    EXPECT_EQ(PasswordProtect::Unprotect(row->password), sandbox->DemoPassword());
}

// Without "记住密码" the row keeps no password, and the next window shows the hint.
TEST_F(LoginWindowTest, ForgottenPasswordIsNotKept) {
    UseEngine();
    const std::string id = sandbox->DemoAccountId();
    InsertRow(id, PasswordProtect::Protect(sandbox->DemoPassword()), 1, 0, 1);
    {
        auto dialog = Open();
        // The seeded row is remembered, so the box starts checked and this click unchecks it.
        QTest::mouseClick(dialog->RememberBox(), Qt::LeftButton);
        ASSERT_FALSE(dialog->RememberBox()->isChecked());
        ClickLogin(*dialog);
        ASSERT_TRUE(WaitForSuccess(*dialog));
    }
    const std::optional<StoredLogin> row = RowOf(id);
    ASSERT_TRUE(row.has_value());
    // The stored password itself is emptied, not only the remember flag.
    EXPECT_EQ(row->password, "");
    EXPECT_EQ(row->rememberPwd, 0);
    EXPECT_EQ(row->recentLogin, 1);
    auto dialog = Open();
    EXPECT_EQ(dialog->AccountBox()->currentText().toStdString(), id);
    EXPECT_TRUE(dialog->PasswordEdit()->IsHintShown());
    EXPECT_FALSE(dialog->RememberBox()->isChecked());
}

// An address book that is not a database any more: the login goes on with a new
// one, and the user is told where the damaged file was kept.
TEST_F(LoginWindowTest, DamagedAddressBookIsKeptAsideAndTheUserTold) {
    UseEngine();
    const std::string id = sandbox->DemoAccountId();
    InsertRow(id, PasswordProtect::Protect(sandbox->DemoPassword()), 1, 0, 1);
    CQuelmiApp* app = CQuelmiApp::Instance();
    const QString userDir = QString::fromStdString(DataPaths::UserDir(app->dataDir(), id));
    ASSERT_TRUE(QDir().mkpath(userDir));
    // 4096 bytes without a SQLite header, so opening the file as a database fails.
    const QByteArray garbage(4096, 'Q');
    {
        QFile file(userDir + QStringLiteral("/contact.db"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    MessageWatcher watcher;
    auto dialog = Open();
    ClickLogin(*dialog);
    ASSERT_TRUE(WaitForSuccess(*dialog));

    const QStringList aside = QDir(userDir).entryList({QStringLiteral("contact.db.damaged-*")}, QDir::Files);
    // Exactly one file kept aside, with the damaged bytes unchanged.
    ASSERT_EQ(aside.size(), 1);
    QFile kept(userDir + "/" + aside[0]);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), garbage);
    ASSERT_EQ(watcher.texts.size(), 1u);
    EXPECT_EQ(watcher.titles[0], QStringLiteral("提示"));
    EXPECT_EQ(watcher.texts[0], QStringLiteral("通讯录文件已损坏，已另存为") + userDir + "/" + aside[0] +
                                    QStringLiteral("，并新建了通讯录"));
    EXPECT_TRUE(app->session().contactDb().IsOpen());
    // A row with id 1 shows the new address book was created with its initial content.
    EXPECT_EQ(app->session().contactDb().SelectText("nickName", "contact", "id=1"), "Quelmi客服");
}

// "记住密码" on a disk that cannot take the row: the login goes on, the user is
// told, and the row stays what it was.
TEST_F(LoginWindowTest, ARememberedLoginTheDiskCannotTakeIsTold) {
    UseEngine();
    const std::string id = sandbox->DemoAccountId();
    CQuelmiApp* app = CQuelmiApp::Instance();
    const std::string path = app->dataDir() + "/loginInfo.db";
    FullDisk disk;
    // The login database is reopened only after the full disk is registered.
    ASSERT_TRUE(disk.Registered());
    app->loginDb().Close();
    app->loginDb().OpenLoginDb(path);
    ASSERT_TRUE(app->loginDb().IsOpen());
    // A row with no password and remembering off, so the expected final row equals the seeded one.
    InsertRow(id, "", 0, 0, 1);

    MessageWatcher watcher;
    auto dialog = Open();
    Type(*dialog, QString::fromStdString(id), QString::fromStdString(sandbox->DemoPassword()));
    if (!dialog->RememberBox()->isChecked()) QTest::mouseClick(dialog->RememberBox(), Qt::LeftButton);
    ASSERT_TRUE(dialog->RememberBox()->isChecked());
    // The disk fills just before the click, so opening and typing succeed and only the save made
    // by the login can fail.
    disk.Fill(true, path);
    ClickLogin(*dialog);
    ASSERT_TRUE(WaitForSuccess(*dialog));
    disk.Fill(false);

    // Exactly one message, with the login still succeeding.
    EXPECT_EQ(watcher.texts,
              std::vector<QString>{QStringLiteral("登录信息保存失败，记住密码和自动登录的设置未能保存")});
    const std::optional<StoredLogin> row = RowOf(id);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->password, "");
    EXPECT_EQ(row->rememberPwd, 0);
    // The SQLite error text reaches the log; the log is printed on failure.
    EXPECT_NE(LogText().find("database or disk is full"), std::string::npos) << LogText();
}

// A "loginInfo.db" that is not a database any more: start-up keeps it aside and
// makes a new one, the window says so once, and the next login is remembered.
TEST_F(LoginWindowTest, DamagedLoginDbIsKeptAsideRebuiltAndTheUserTold) {
    UseEngine();
    CQuelmiApp* app = CQuelmiApp::Instance();
    const QString path = QString::fromStdString(app->dataDir() + "/loginInfo.db");
    // Closed before the file is overwritten, so no connection holds the old database.
    app->loginDb().Close();
    const QByteArray garbage(4096, 'Q');
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    // Opened through the application, which detects the damage, keeps the file aside and creates a
    // new one.
    app->OpenLoginDb(path.toStdString());
    const QStringList aside =
        QDir(QFileInfo(path).path()).entryList({QStringLiteral("loginInfo.db.damaged-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    QFile kept(QFileInfo(path).path() + "/" + aside[0]);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), garbage);
    {
        MessageWatcher watcher;
        auto dialog = Open();
        // The notice comes after the window opens, so it is awaited rather than checked at once.
        ASSERT_TRUE(WaitUntil([&] { return !watcher.texts.empty(); }));
        EXPECT_EQ(watcher.texts, std::vector<QString>{QStringLiteral("登录信息文件已损坏，已另存为") +
                                                      QFileInfo(path).path() + "/" + aside[0] +
                                                      QStringLiteral("，记住的账号和密码需要重新输入")});
        Type(*dialog, QString::fromStdString(sandbox->DemoAccountId()),
             QString::fromStdString(sandbox->DemoPassword()));
        if (!dialog->RememberBox()->isChecked()) QTest::mouseClick(dialog->RememberBox(), Qt::LeftButton);
        ClickLogin(*dialog);
        ASSERT_TRUE(WaitForSuccess(*dialog));
        // Still one message after the login: the notice is not repeated.
        EXPECT_EQ(watcher.texts.size(), 1u);
    }
    const std::optional<StoredLogin> row = RowOf(sandbox->DemoAccountId());
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->rememberPwd, 1);
    {
        MessageWatcher watcher;
        auto dialog = Open();  // told once only
        // Gives a queued notice time to appear before asserting that none came.
        QTest::qWait(100);
        EXPECT_TRUE(watcher.texts.empty());
    }
}
