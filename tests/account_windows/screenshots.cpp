/*
 * Builds the register, forgot-password and change-password windows on test services. It puts each
 * one in a filled-in state by typing into its boxes and setting message labels by hand, then saves
 * a grab of each window. The exit code is 1 when any of the images could not be written.
 */
#include <QCheckBox>
#include <QDir>
#include <QTest>
#include <cstdio>

#include "LoggedIn.h"
#include "account/ForgotPwd.h"
#include "account/ModifyPwdDlg.h"
#include "account/RegisterDlg.h"
#include "app/QuelmiApp.h"
#include "controls/ButtonEdit.h"
#include "controls/StaticEx.h"

// Writes register.png, forgot-password.png and change-password.png into the
// folder given (default: docs/screenshots), each window in a typical state.
int main(int argc, char** argv) {
    CQuelmiApp app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    QDir().mkpath(folder);
    bool ok = true;
    auto save = [&](QWidget& window, const char* name) {
        window.show();
        // The 200 ms wait lets the shown window lay out and paint before it is grabbed.
        QTest::qWait(200);
        const QString path = folder + "/" + name;
        const bool saved = window.grab().save(path);
        std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
        // ok stays false once any save has failed.
        ok = ok && saved;
    };

    CRegisterDlg signUp{TestServices()};
    QTest::keyClicks(signUp.NumberEdit(), "13912345678");
    // The message is set directly, so no code request is sent.
    signUp.NumberMessage()->setText(QStringLiteral("验证码已发送到该手机，请注意查收"));
    QTest::keyClicks(signUp.PasswordEdit(), "secret12");
    signUp.AgreeBox()->setChecked(true);
    signUp.CodeEdit()->setFocus();
    save(signUp, "register.png");

    CForgotPwd forgot{TestServices()};
    save(forgot, "forgot-password.png");

    CModifyPwdDlg change{TestSession()};
    // Qt::Window makes the page a top-level window, so show() displays it on its own for the grab.
    change.setWindowFlags(Qt::Window);
    QTest::keyClicks(change.CurrentEdit(), "oldpass1");
    // "abc" is shorter than six characters, which matches the length message set on the next line.
    QTest::keyClicks(change.NewEdit(), "abc");
    change.NewMessage()->setText(QStringLiteral("请输入6-15位的新密码"));
    save(change, "change-password.png");
    return ok ? 0 : 1;
}
