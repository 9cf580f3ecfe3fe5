/*
 * Builds the dial pad and in-call windows in chosen states and saves an image of each, for the
 * documentation. It opens the area-code and contact databases in a temporary folder and builds a
 * service client from the current config. Each window is then driven directly: digits entered,
 * rows seeded into the address book, and call-state records and quality samples passed to the
 * in-call window. The last step starts a loopback engine and emits a refused registration. The
 * exit code is 0 when every image was written, 1 when any step failed, and 2 when the temporary
 * folder could not be made.
 */
#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#include "LoggedIn.h"
#include "WidgetTest.h"
#include "app/AppConfig.h"
#include "app/QuelmiApp.h"
#include "calls/DialDlg.h"
#include "calls/DialSearchList.h"
#include "calls/DialingDlg.h"
#include "controls/ButtonEdit.h"
#include "controls/DlgMessage.h"
#include "service/ServerRequest.h"
#include "telephony/PjsuaApp.h"

// Writes dialpad.png, dialpad-search.png, in-call-calling.png, in-call-talking.png,
// in-call-poor-network.png, in-call-failed.png and registration-failed.png into the folder given (default:
// docs/screenshots). The in-call window is fed the call-state records the engine would send.
int main(int argc, char** argv) {
    CQuelmiApp app(argc, argv);
    // The first argument, if given, is the output folder, and it is created when missing.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    QDir().mkpath(folder);
    QTemporaryDir data;
    if (!data.isValid()) return 2;
    app.areaCodeDb().OpenAreaCodeDb(data.path().toStdString() + "/areaCode.db");
    app.session().contactDb().OpenContactDb(data.path().toStdString() + "/contact.db");
    app.SetServerRequest(std::make_unique<ServerRequest>(AppConfig::Get(), &app.areaCodeDb()));
    bool ok = true;
    // Shows the window and waits 200 ms so it is painted before the grab. A failed save is printed
    // and clears ok, but the run goes on to the next image.
    auto save = [&](QWidget& window, const char* name) {
        window.show();
        QTest::qWait(200);
        const QString path = folder + "/" + name;
        const bool saved = window.grab().save(path);
        std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
        ok = ok && saved;
    };

    CDialDlg pad{TestSession()};
    pad.show();
    // Enters 01087654321 key by key, as clicks would.
    for (int digit : {0, 1, 0, 8, 7, 6, 5, 4, 3, 2, 1}) pad.InsertDigit(digit);
    save(pad, "dialpad.png");

    // "94" spells 张 (Z-H) and the initials of 周涵; other rows hold 94 in a number.
    app.session().contactDb().Exec(
        "insert into contact(nickName, spell, phone1, phone2) values"
        "('张三', 'zhangsan', '13800138000', '01087654321'), ('张伟', 'zhangwei', '13912345678', ''),"
        "('周涵', 'zhouhan', '18601234567', ''), ('赵晓明', 'zhaoxiaoming', '13594000001', ''),"
        "('李四', 'lisi', '15994871234', ''), ('王芳', 'wangfang', '13700000000', '');"
        "insert into history(nickName, number, startTime) values"
        "('', '02129481234', '2026-12-14 18:30:00'), ('快递', '17794560000', '2026-12-15 09:12:00');");
    // A new pad is built after the insert, so its search runs on the seeded rows.
    CDialDlg searching{TestSession()};
    searching.show();
    // The search list reports when it has results. The loop below polls every 20 ms for up to 5000
    // ms.
    QSignalSpy shown(searching.SearchList(), &CDialSearchList::resultsShown);
    for (int digit : {9, 4}) searching.InsertDigit(digit);
    QElapsedTimer waited;
    waited.start();
    while (shown.count() == 0 && waited.elapsed() < 5000) QTest::qWait(20);
    if (shown.count() == 0 || !searching.SearchList()->isVisible()) {
        std::printf("the search list did not show\n");
        ok = false;
    }
    // Moves the highlight to another row so the image shows a selection.
    searching.SearchList()->MoveSelection(1);
    save(searching, "dialpad-search.png");

    const QString number = QStringLiteral("01087654321");
    CDialingDlg calling(new Call(app.pjsuaApp(), app.session().contactDb(), app.serverRequest()));
    calling.SetCallNumber(number);
    calling.SetCallId(0);
    // Calling state with no SIP status yet, as before any answer.
    calling.OnCallState(CallInfo{0, CallStateCode::kCalling, 0, "", 0});
    save(calling, "in-call-calling.png");

    CDialingDlg talking(new Call(app.pjsuaApp(), app.session().contactDb(), app.serverRequest()));
    talking.SetCallNumber(number);
    talking.SetCallId(0);
    talking.OnCallState(CallInfo{0, CallStateCode::kConfirmed, 200, "OK", 1});
    // Each tick advances the window's running duration.
    for (int i = 0; i < 83; ++i) talking.OnDurationTick();
    // The sample is a rating and a loss percentage; with no loss, no notice is shown.
    talking.OnQualitySample({4.4f, 0.0f});
    save(talking, "in-call-talking.png");

    // A call that has stayed poor: two bars and the notice with the loss figure.
    CDialingDlg poor(new Call(app.pjsuaApp(), app.session().contactDb(), app.serverRequest()));
    poor.SetCallNumber(number);
    poor.SetCallId(0);
    poor.OnCallState(CallInfo{0, CallStateCode::kConfirmed, 200, "OK", 1});
    for (int i = 0; i < 41; ++i) poor.OnDurationTick();
    // The loss figure appears in the notice, for example "网络较差（丢包 17%）".
    for (int i = 0; i < 6; ++i) poor.OnQualitySample({1.8f, 17.0f});
    save(poor, "in-call-poor-network.png");

    CDialingDlg failed(new Call(app.pjsuaApp(), app.session().contactDb(), app.serverRequest()));
    failed.SetCallNumber(number);
    failed.SetCallId(0);
    failed.OnCallState(CallInfo{0, CallStateCode::kCalling, 0, "", 0});
    // The call ends before any answer, with 486 "Busy Here", so the window shows a failure and no
    // duration.
    failed.OnCallState(CallInfo{0, CallStateCode::kDisconnected, 486, "Busy Here", 0});
    save(failed, "in-call-failed.png");

    // A registration refused by the server: the dial pad tells it once.
    app.SetPjsuaApp(StartLoopbackEngine(data.path().toStdString()));
    if (PjsuaApp* engine = app.pjsuaApp()) {
        CDialDlg refused{TestSession()};
        refused.show();
        // The signal is emitted by hand, as if the server had refused the registration with 403.
        emit engine->registrationState(403);
        CDlgMessage* box = nullptr;
        // The message box appears asynchronously, so this waits for it in 20 ms steps for up to 2
        // seconds.
        for (int i = 0; i < 100 && box == nullptr; ++i) {
            QTest::qWait(20);
            box = refused.findChild<CDlgMessage*>();
        }
        if (box != nullptr) {
            save(*box, "registration-failed.png");
        } else {
            std::printf("the registration failure was not shown\n");
            ok = false;
        }
    } else {
        std::printf("no engine for the registration failure\n");
        ok = false;
    }
    return ok ? 0 : 1;
}
