/*
 * Shared harness for the widget tests: WaitUntil spins the Qt event loop until a condition holds
 * or a deadline passes, MessageWatcher clicks through skinned message boxes on a 10 ms timer,
 * StartLoopbackEngine builds a local telephony engine, and RunWidgetTests isolates the
 * environment, creates the application object, runs gtest between optional setUp and tearDown
 * hooks, and empties the application object's services before it is destroyed.
 */
#include "WidgetTest.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "WavFile.h"
#include "app/ErrorLog.h"
#include "app/QuelmiApp.h"
#include "controls/ColorButton.h"
#include "controls/DlgMessage.h"
#include "controls/StaticEx.h"
#include "telephony/PjsuaApp.h"

bool WaitUntil(const std::function<bool()>& done, int ms) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        // Each pass handles events for at most 20 ms, so the deadline is checked about that often.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

MessageWatcher::MessageWatcher(bool answerNo) {
    timer_.setInterval(10);
    // Polls every 10 ms for the active modal widget instead of waiting for a signal, so a box
    // opened by a nested event loop is still found.
    QObject::connect(&timer_, &QTimer::timeout, [this, answerNo] {
        auto* box = qobject_cast<CDlgMessage*>(QApplication::activeModalWidget());
        // Modal widgets that are not CDlgMessage, and boxes not yet shown, are left alone.
        if (box == nullptr || !box->isVisible()) return;
        // Text and title are recorded before the click.
        texts.push_back(box->TextLabel()->text());
        titles.push_back(box->TitleLabel()->text());
        CColorButton* button =
            answerNo && box->CancelButton()->isVisible() ? box->CancelButton() : box->OkButton();
        QTest::mouseClick(button, Qt::LeftButton);
    });
    timer_.start();
}

std::unique_ptr<PjsuaApp> StartLoopbackEngine(const std::string& dir, bool files) {
    PjsuaEnvironment environment;
    environment.dataDir = dir + "/engine";
    environment.bindAddress = "127.0.0.1";
    environment.useFiles = files;
    if (files) {
        environment.playFile = dir + "/microphone.wav";
        environment.recordFile = dir + "/speaker.wav";
        // A failed tone file returns null before any engine exists.
        if (!WavFile::WriteTone(environment.playFile, 1000, 0.5, 2000)) return nullptr;
    }
    auto engine = std::make_unique<PjsuaApp>([] { return true; }, environment);
    if (!engine->PjsuaAppInit()) return nullptr;
    return engine;
}

int RunWidgetTests(int argc, char** argv, const WidgetTestRun& run) {
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
        qunsetenv(name);
    // no_proxy "*" keeps any proxy setting that remains from applying to any host.
    qputenv("no_proxy", "*");
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    if (!home.isValid()) return 2;
    qputenv("HOME", home.path().toLocal8Bit());
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString path = home.path() + "/" + name;
        QDir().mkpath(path);
        // Owner-only permissions, which the XDG base directory specification requires of
        // XDG_RUNTIME_DIR.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(name, path.toLocal8Bit());
    }
    qputenv("QUELMI_CONFIG", (home.path() + "/none.conf").toLocal8Bit());

    int result = 1;
    {
        CQuelmiApp app(argc, argv);
        app.SetDataDir((home.path() + "/data").toStdString());
        QDir().mkpath(QString::fromStdString(app.dataDir()));
        std::unique_ptr<ErrorLog> log;
        if (run.errorLog) {
            log = std::make_unique<ErrorLog>(app.dataDir() + "/Quelmi.log");
            ErrorLog::SetInstance(log.get());
        }
        ::testing::InitGoogleTest(&argc, argv);
        // Listing tests skips setUp; a setUp returning false leaves result at 1.
        if (GTEST_FLAG_GET(list_tests) || !run.setUp || run.setUp(app)) result = RUN_ALL_TESTS();
        if (run.tearDown) run.tearDown(app);
        // Releases the services and closes the databases the tests may have left open while the
        // error log is still registered.
        app.SetMainWindow(nullptr);
        app.SetPjsuaApp(nullptr);
        app.SetServerRequest(nullptr);
        app.session().Close();
        app.loginDb().Close();
        app.areaCodeDb().Close();
        if (log) ErrorLog::SetInstance(nullptr);
    }
    return result;
}
