// One subscriber's whole journey through the program: sign up with the code from
// the SMS, log in, call, find the call in the history, file the number as a
// contact, find it by pinyin, change the password, log out and log in again.
#include <QApplication>
#include <QCheckBox>
#include <QInputMethodEvent>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "JourneyTest.h"
#include "LoggedIn.h"
#include "account/AccountInfoDlg.h"
#include "account/ModifyPwdDlg.h"
#include "account/RegisterDlg.h"
#include "app/QuelmiApp.h"
#include "calls/DialDlg.h"
#include "calls/DialingDlg.h"
#include "contacts/AddToContact.h"
#include "contacts/ContactDlg.h"
#include "contacts/DlgContactInfo.h"
#include "contacts/DlgShowContactInfo.h"
#include "controls/ButtonEdit.h"
#include "controls/ColorButton.h"
#include "controls/GdipButton.h"
#include "controls/LinkButton.h"
#include "controls/ListCtrlEx.h"
#include "controls/StaticEx.h"
#include "history/HistoryDlg.h"
#include "login/DlgLogin.h"
#include "main/MainContactDlg.h"
#include "main/QuelmiDlg.h"
#include "settings/SetDlg.h"
#include "telephony/PjsuaApp.h"

namespace {

const QString kMobile = QStringLiteral("13912340001");
const QString kPassword = QStringLiteral("journey12");
const QString kNewPassword = QStringLiteral("Journey2027");
const QString kCalled = QStringLiteral("13800138000");

// Types as the user does; Chinese arrives committed by the input method.
void Type(CButtonEdit* edit, const QString& text) {
    edit->setFocus();
    bool ascii = true;
    for (QChar ch : text) ascii = ascii && ch.unicode() < 0x80;
    if (ascii) {
        QTest::keyClicks(edit, text);
        return;
    }
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(edit, &commit);
}

// Runs `drive` on the modal dialog of type T as soon as it is the active modal
// window; `done` tells whether that happened.
template <typename T>
void WhenModal(const std::function<void(T*)>& drive, bool* done) {
    auto* timer = new QTimer();
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, drive, done] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        drive(dialog);
        *done = true;
    });
    timer->start();
}

}  // namespace

TEST_F(JourneyTest, SignUpCallFileTheNumberFindItChangePasswordLogOutAndBackIn) {
    CQuelmiApp* app = CQuelmiApp::Instance();

    // 1. Sign up from the login window's link with the code the SMS carried.
    {
        CDlgLogin login{TestSession()};
        login.show();
        ASSERT_TRUE(WaitUntil([&] { return login.isVisible(); }));
        bool signedUp = false;
        MessageWatcher boxes;
        WhenModal<CRegisterDlg>(
            [&](CRegisterDlg* dlg) {
                Type(dlg->NumberEdit(), kMobile);
                QTest::mouseClick(dlg->CodeButton(), Qt::LeftButton);
                // The code is asked for off the GUI thread; its message follows the answer.
                WaitUntil([&] {
                    return dlg->NumberMessage()->text() == QStringLiteral("验证码已发送到该手机，请注意查收");
                });
                const std::string code = sandbox->LastSmsCode(kMobile.toStdString());
                ASSERT_EQ(code.size(), 6u);
                Type(dlg->CodeEdit(), QString::fromStdString(code));
                Type(dlg->PasswordEdit(), kPassword);
                Type(dlg->RepeatEdit(), kPassword);
                if (!dlg->AgreeBox()->isChecked()) dlg->AgreeBox()->setChecked(true);
                QTest::mouseClick(dlg->RegisterButton(), Qt::LeftButton);
            },
            &signedUp);
        QTest::mouseClick(login.RegisterLink(), Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return signedUp; }));
        ASSERT_FALSE(boxes.texts.empty());
        EXPECT_EQ(boxes.texts.back(), QStringLiteral("注册成功"));
        login.close();
    }

    // 2. Log in with the new account; its SIP account registers.
    ASSERT_TRUE(LogIn(kMobile, kPassword));
    EXPECT_EQ(app->session().mobile(), kMobile.toStdString());
    ASSERT_TRUE(WaitUntil([&] { return app->pjsuaApp()->RegistrationStatus() == 200; }));
    int restarts = 0;
    std::unique_ptr<CQuelmiDlg> main = OpenMainWindow();
    main->SetRestart([&] { ++restarts; });
    ASSERT_TRUE(WaitUntil([&] { return main->BalanceLabel()->text() != QStringLiteral("余额"); }));

    // 3. Call on the dial pad; the gateway answers; hang up.
    CDialDlg* pad = main->DialPad();
    for (QChar ch : kCalled) QTest::mouseClick(pad->Key(ch.digitValue()), Qt::LeftButton);
    QTest::mouseClick(pad->CallButton(), Qt::LeftButton);
    CDialingDlg* call = pad->CallWindow();
    ASSERT_NE(call, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return call->StatusLine()->text() == QStringLiteral("正在通话..."); }));
    ASSERT_TRUE(WaitUntil([&] { return call->Seconds() >= 1; }));
    QTest::mouseClick(call->HangupButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return pad->CallWindow() == nullptr && !pad->InCall(); }));

    // 4. The history page lists the call.
    CHistoryDlg* history = main->HistoryPage();
    ASSERT_TRUE(WaitUntil([&] { return history->List()->GetItemCount() == 1; }));
    EXPECT_EQ(history->RowNumber(0), kCalled);
    EXPECT_LT(history->RowContactId(0), 1);

    // 5. File the number under a new contact from the history row.
    bool filed = false;
    WhenModal<CAddToContact>(
        [&](CAddToContact* dlg) {
            EXPECT_TRUE(dlg->NewContactRadio()->isChecked());
            Type(dlg->NameEdit(), QStringLiteral("张伟"));
            QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
        },
        &filed);
    history->OnListHotTrackImageClick(0);
    ASSERT_TRUE(filed);
    // The history row is now the contact's.
    ASSERT_TRUE(
        WaitUntil([&] { return history->List()->GetItemCount() == 1 && history->RowContactId(0) >= 1; }));
    const int contactId = history->RowContactId(0);

    // 6. Find the contact by pinyin on the contacts page.
    QTest::mouseClick(main->ContactTab(), Qt::LeftButton);
    ASSERT_EQ(main->CurrentPage(), CQuelmiDlg::ContactPage);
    CContactDlg* contacts = main->ContactPageWidget()->Contacts();
    Type(contacts->SearchBox(), QStringLiteral("zhangw"));
    ASSERT_EQ(contacts->List()->GetItemCount(), 1);
    EXPECT_EQ(contacts->List()->GetItemText(0, 0), QStringLiteral("张伟"));
    EXPECT_EQ(contacts->List()->GetItemText(0, 1), QString::number(contactId));
    // The history's details entry opens the same contact.
    QTest::mouseClick(main->CallTab(), Qt::LeftButton);
    history->OnListHotTrackImageClick(0);
    EXPECT_EQ(main->CurrentPage(), CQuelmiDlg::ContactPage);
    EXPECT_EQ(contacts->List()->GetItemText(contacts->CurrentRow(), 1), QString::number(contactId));

    // 7. Change the password on the settings page.
    QTest::mouseClick(main->SettingsTab(), Qt::LeftButton);
    CSetDlg* settings = main->SettingsPageWidget();
    QTest::mouseClick(settings->MenuButton(CSetDlg::ModifyPwdPage), Qt::LeftButton);
    ASSERT_EQ(settings->CurrentPage(), CSetDlg::ModifyPwdPage);
    CModifyPwdDlg* change = settings->ModifyPwdDlgPage();
    Type(change->CurrentEdit(), kPassword);
    Type(change->NewEdit(), kNewPassword);
    Type(change->ConfirmEdit(), kNewPassword);
    {
        MessageWatcher boxes;
        QTest::mouseClick(change->ModifyButton(), Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return !boxes.texts.empty(); }));
        EXPECT_EQ(boxes.texts[0], QStringLiteral("密码修改成功"));
    }
    EXPECT_EQ(app->session().password(), kNewPassword.toStdString());

    // 8. Log out after the confirmation: the program restarts at the login window.
    {
        MessageWatcher boxes;
        QTest::mouseClick(settings->LogoutButton(), Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return restarts == 1; }));
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(boxes.texts[0], QStringLiteral("是否退出当前账号?"));
    }
    EXPECT_EQ(main->result(), QDialog::Accepted);
    main.reset();
    app->SetMainWindow(nullptr);

    // 9. The restarted program: the old password is refused, the new one logs in,
    // and the call is still in the history.
    StartEngine();
    {
        MessageWatcher boxes;
        EXPECT_FALSE(LogIn(kMobile, kPassword));
        EXPECT_FALSE(boxes.texts.empty());
    }
    ASSERT_TRUE(LogIn(kMobile, kNewPassword));
    ASSERT_TRUE(WaitUntil([&] { return app->pjsuaApp()->RegistrationStatus() == 200; }));
    main = OpenMainWindow();
    ASSERT_TRUE(WaitUntil([&] { return main->HistoryPage()->List()->GetItemCount() == 1; }));
    EXPECT_EQ(main->HistoryPage()->RowNumber(0), kCalled);
    EXPECT_EQ(main->HistoryPage()->List()->GetItemText(0, 0), QStringLiteral("张伟"));
}
