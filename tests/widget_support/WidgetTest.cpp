#include "WidgetTest.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "ColorButton.h"
#include "DlgMessage.h"
#include "QuelmiApp.h"
#include "StaticEx.h"

bool WaitUntil(const std::function<bool()>& done, int ms) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

MessageWatcher::MessageWatcher(bool answerNo) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this, answerNo] {
        auto* box = qobject_cast<CDlgMessage*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) return;
        texts.push_back(box->TextLabel()->text());
        titles.push_back(box->TitleLabel()->text());
        CColorButton* button =
            answerNo && box->CancelButton()->isVisible() ? box->CancelButton() : box->OkButton();
        QTest::mouseClick(button, Qt::LeftButton);
    });
    timer_.start();
}

int RunWidgetTests(int argc, char** argv) {
    QTemporaryDir home;
    if (!home.isValid()) return 2;
    for (const char* name :
         {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString path = home.path() + "/" + name;
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(name, path.toLocal8Bit());
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    CQuelmiApp app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
