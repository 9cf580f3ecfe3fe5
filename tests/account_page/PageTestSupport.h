#pragma once

#include <QApplication>
#include <QDesktopServices>
#include <QObject>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "LoggedIn.h"
#include "SandboxService.h"
#include "TestFiles.h"
#include "account/DlgChargeTip.h"
#include "app/AppConfig.h"
#include "app/QuelmiApp.h"
#include "controls/ColorButton.h"
#include "controls/DlgMessage.h"
#include "controls/StaticEx.h"
#include "service/HttpClient.h"
#include "service/ServerRequest.h"

// A dialog seen by DialogAnswerer.
struct SeenDialog {
    bool chargeTip;  // CDlgChargeTip, else CDlgMessage
    QString title;
    QString text;
    std::string pageState;  // what `snapshot` returned when the dialog showed
};

// Answers every charge tip (OK or cancel, as `acceptTips` says) and every
// message box ("确定") that opens while it lives, noting each.
class DialogAnswerer : public QObject {
public:
    explicit DialogAnswerer(bool acceptTips = true, std::function<std::string()> snapshot = {})
        : acceptTips_(acceptTips), snapshot_(std::move(snapshot)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
        timer_.start();
    }
    std::vector<SeenDialog> seen;

private:
    void Poll() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!widget->isVisible()) continue;
            const std::string state = snapshot_ ? snapshot_() : std::string();
            if (auto* tip = qobject_cast<CDlgChargeTip*>(widget)) {
                seen.push_back({true, tip->TitleLabel()->text(), tip->TextLabel()->text(), state});
                QTest::mouseClick(acceptTips_ ? tip->OkButton() : tip->CancelButton(), Qt::LeftButton);
            } else if (auto* box = qobject_cast<CDlgMessage*>(widget)) {
                seen.push_back({false, box->TitleLabel()->text(), box->TextLabel()->text(), state});
                QTest::mouseClick(box->OkButton(), Qt::LeftButton);
            }
        }
    }
    bool acceptTips_;
    std::function<std::string()> snapshot_;
    QTimer timer_;
};

// Catches the addresses handed to the default browser.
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

// One of the sandbox's own requests ("sandbox/call_ended?…"); its reply text.
inline std::string SandboxRequest(const SandboxService& sandbox, const std::string& pathAndQuery) {
    return HttpClient().Post(sandbox.BaseUrl() + pathAndQuery);
}
