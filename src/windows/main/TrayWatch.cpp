/*
 * Tells whether a desktop tray exists and reports each change: a registered StatusNotifier host on
 * the session bus counts, and otherwise, on X11 only, Qt's own check for a tray. The constructor
 * takes the first answer without emitting, so a caller reads Available() once and then follows
 * availableChanged. A timer repeats the check at the given interval, and a signal is sent only
 * when the answer differs from the last one.
 */
#include "main/TrayWatch.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QSystemTrayIcon>

namespace {

constexpr char kWatcherService[] = "org.kde.StatusNotifierWatcher";
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
constexpr int kBusCallMs = 500;

bool StatusNotifierHostPresent() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr) return false;
    if (!bus.interface()->isServiceRegistered(QString::fromLatin1(kWatcherService)).value()) return false;
    QDBusMessage get = QDBusMessage::createMethodCall(
        QString::fromLatin1(kWatcherService), QString::fromLatin1(kWatcherPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QString::fromLatin1(kWatcherService) << QStringLiteral("IsStatusNotifierHostRegistered");
    // A blocking call with a 500 ms limit, made on the thread that runs the timer; an error, a
    // timeout or an empty reply counts as no host.
    const QDBusMessage reply = bus.call(get, QDBus::Block, kBusCallMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    // The property's value arrives wrapped in a QDBusVariant and is unwrapped before it is read as
    // a bool.
    return qvariant_cast<QDBusVariant>(reply.arguments().front()).variant().toBool();
}

}  // namespace

TrayWatch::TrayWatch(QObject* parent, int intervalMs) : QObject(parent) {
    available_ = TrayPresent();
    timer_.setInterval(intervalMs);
    connect(&timer_, &QTimer::timeout, this, &TrayWatch::Check);
    timer_.start();
}

bool TrayWatch::TrayPresent() {
    if (StatusNotifierHostPresent()) return true;
    // Qt's own look finds the X11 tray window (its answer about the bus was no).
    return QGuiApplication::platformName() == QLatin1String("xcb") &&
           QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayWatch::Check() {
    const bool now = TrayPresent();
    if (now == available_) return;
    available_ = now;
    emit availableChanged(now);
}
