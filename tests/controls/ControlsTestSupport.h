#pragma once

#include <QColor>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>

namespace ControlsTest {

// Processes events until `done` holds or `ms` milliseconds have passed; returns `done()`.
inline bool WaitUntil(const std::function<bool()>& done, int ms = 10000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A strip of four frames of w x h, each filled with its own colour.
inline QImage SolidStrip(int w, int h, const QColor (&colours)[4]) {
    QImage img(w * 4, h, QImage::Format_ARGB32);
    for (int f = 0; f < 4; ++f) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) img.setPixelColor(f * w + x, y, colours[f]);
        }
    }
    return img;
}

// The colour of a pixel of what `w` shows (rendered with grab()).
inline QColor PixelOf(QWidget* w, QPoint p) {
    return w->grab().toImage().pixelColor(p);
}

}  // namespace ControlsTest

// Readable QString values in test failure messages.
#include <ostream>
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
