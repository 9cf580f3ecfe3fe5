#pragma once

#include <QApplication>
#include <QDesktopServices>
#include <QObject>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "SandboxService.h"
#include "app/AppConfig.h"
#include "app/QuelmiApp.h"
#include "controls/ButtonEdit.h"
#include "controls/ColorButton.h"
#include "controls/DlgMessage.h"
#include "controls/StaticEx.h"
#include "service/ServerRequest.h"
#include "service/ServiceTask.h"

// The sandbox service shared by every test of this program (started by main()).
SandboxService& Sandbox();

// A service client aimed at the sandbox, handed to the application object.
inline ServerRequest* UseSandboxService() {
    CQuelmiApp::Instance()->SetServerRequest(std::make_unique<ServerRequest>(AppConfig::Get()));
    return CQuelmiApp::Instance()->serverRequest();
}

// A message box seen by MessageBoxAnswerer.
struct SeenBox {
    QString title;
    QString text;
};

// Answers every CDlgMessage box that opens while it lives: notes its title and
// text and presses "确定".
class MessageBoxAnswerer : public QObject {
public:
    MessageBoxAnswerer() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
        timer_.start();
    }
    std::vector<SeenBox> seen;

private:
    void Poll() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<CDlgMessage*>(widget);
            if (box == nullptr || !box->isVisible()) continue;
            seen.push_back({box->TitleLabel()->text(), box->TextLabel()->text()});
            QTest::mouseClick(box->OkButton(), Qt::LeftButton);
        }
    }
    QTimer timer_;
};

// Catches the addresses the windows hand to the default browser.
class BrowserRecorder : public QObject {
    Q_OBJECT
public:
    BrowserRecorder() {
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
    }
    ~BrowserRecorder() override {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }
    std::vector<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};

// Types `text` into a hint edit the way the user does (an empty text leaves it alone).
inline void Type(CButtonEdit* edit, const QString& text) {
    edit->setFocus();
    if (!text.isEmpty()) QTest::keyClicks(edit, text);
}

// Waits (bounded) until every service request the windows started has been
// answered and its answer handled (boxes included).
inline bool WaitForService() {
    return QTest::qWaitFor([] { return ServiceTask::Outstanding() == 0; }, 30000);
}

// A click, and whatever service requests it started answered.
inline void Click(QWidget* button) {
    QTest::mouseClick(button, Qt::LeftButton);
    WaitForService();
}

// A key, and whatever service requests it started answered.
inline void Key(QWidget* widget, Qt::Key key) {
    QTest::keyClick(widget, key);
    WaitForService();
}

inline std::string Text(const QLabel* label) {
    return label->text().toStdString();
}

// A test-name part from a case description: letters and digits, others as "_".
inline std::string CaseName(const char* text) {
    std::string name;
    for (const char* c = text; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

// How many request lines the sandbox has logged so far.
inline size_t RequestCount() {
    const std::string log = Sandbox().Log();
    size_t count = 0;
    for (size_t at = log.find(" /mobile/"); at != std::string::npos; at = log.find(" /mobile/", at + 1))
        ++count;
    return count;
}
