#pragma once

#include <QDesktopServices>
#include <QUrl>
#include <functional>

// Hands a web address to the system's default browser. Pages that open
// addresses keep one of these so a test can catch the address instead.
using UrlOpener = std::function<void(const QUrl&)>;

inline UrlOpener DefaultUrlOpener() {
    return [](const QUrl& url) { QDesktopServices::openUrl(url); };
}
