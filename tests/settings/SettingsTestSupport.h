#pragma once

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <vector>

#include "app/AppConfig.h"
#include "controls/ColorButton.h"
#include "controls/DlgMessage.h"
#include "controls/StaticEx.h"

// Web addresses and numbers that differ from the build's defaults, so a page
// that shows or opens a built-in value instead of the configured one fails.
inline AppConfig TestConfig() {
    return AppConfig::FromText(
        "[web]\n"
        "homeUrl=http://127.0.0.1:9/home-page\n"
        "mobileSiteUrl=http://127.0.0.1:9/mobile-page\n"
        "helpUrl=http://127.0.0.1:9/faq-page\n"
        "rechargeUrl=http://127.0.0.1:9/recharge-page\n"
        "sinaWeiboUrl=http://127.0.0.1:9/sina-page\n"
        "tencentWeiboUrl=http://127.0.0.1:9/tencent-page\n"
        "[support]\n"
        "number=02158889999\n"
        "qq=123456789\n");
}

// Answers every message box that opens while it lives with the button given,
// noting the title and text of each.
class BoxAnswerer : public QObject {
public:
    explicit BoxAnswerer(bool ok) : ok_(ok) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
        timer_.start();
    }
    struct Seen {
        QString title;
        QString text;
    };
    std::vector<Seen> seen;

private:
    void Poll() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<CDlgMessage*>(widget);
            if (box == nullptr || !box->isVisible()) continue;
            seen.push_back({box->TitleLabel()->text(), box->TextLabel()->text()});
            QTest::mouseClick(ok_ ? static_cast<QWidget*>(box->OkButton()) : box->CancelButton(),
                              Qt::LeftButton);
        }
    }
    bool ok_;
    QTimer timer_;
};

// Collects the addresses a page hands to the browser.
struct OpenedUrls {
    std::vector<QString> urls;
    auto Opener() {
        return [this](const QUrl& url) { urls.push_back(url.toString()); };
    }
};
