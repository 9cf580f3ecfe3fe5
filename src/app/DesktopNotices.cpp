/*
 * Turns engine call states, registration outcomes and update findings into desktop notifications,
 * but only while the program is not in front. Watch connects the engine's callState signal to
 * OnCallState and passes the engine on to the RegistrationNotice; the constructor turns that
 * notice's failed and cleared signals into messages. OnCallState keeps outgoing_ so that only a
 * placed call that ends unanswered is reported. Every message goes through Tell, which checks
 * inFront_ and then hands it to sender_, which is SendOverDBus unless SetSender replaced it.
 */
#include "app/DesktopNotices.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include "telephony/CallInfo.h"
#include "telephony/PjsuaApp.h"
#include "telephony/RegistrationNotice.h"

namespace {

// 487 ends a call the user cancelled while it rang: no failure to tell.
constexpr int kCancelled = 487;

}  // namespace

DesktopNotices::DesktopNotices(std::function<bool()> inFront, QObject* parent)
    : QObject(parent),
      inFront_(std::move(inFront)),
      sender_(&DesktopNotices::SendOverDBus),
      registration_(new RegistrationNotice(this)) {
    // RegistrationNotice decides when a failure or a recovery is worth telling; here it is only
    // worded, with the failing status number placed in the body.
    connect(registration_, &RegistrationNotice::failed, this, [this](int status) {
        Tell(QStringLiteral("通话服务已断开"),
             QStringLiteral("通话服务注册失败，请稍后再试（%1）").arg(status));
    });
    connect(registration_, &RegistrationNotice::cleared, this,
            [this] { Tell(QStringLiteral("通话服务已恢复"), QStringLiteral("可以继续拨打电话")); });
}

void DesktopNotices::Watch(PjsuaApp* engine) {
    // Dropping the old connection first means a second Watch neither follows the previous engine
    // nor delivers each call state twice. Clearing the set drops call ids that belonged to the old
    // engine.
    disconnect(calls_);
    outgoing_.clear();
    // With a null engine, calls_ stays disconnected and no call states arrive.
    if (engine != nullptr) calls_ = connect(engine, &PjsuaApp::callState, this, &DesktopNotices::OnCallState);
    registration_->Watch(engine);
}

void DesktopNotices::OnCallState(const CallInfo& info) {
    switch (info.state) {
        case CallStateCode::kCalling:
            // Only ids seen in kCalling enter the set, so a call that never passed through this
            // state ends without a notice.
            outgoing_.insert(info.id);
            break;
        case CallStateCode::kConfirmed:
            // Once answered, the call's later end is an ordinary hang-up, so it is forgotten here.
            outgoing_.remove(info.id);
            break;
        case CallStateCode::kDisconnected:
            // remove() both forgets the id and tells whether it was still pending. For example,
            // status 486 with text "Busy Here" gives the reason "486 Busy Here".
            if (outgoing_.remove(info.id) && info.last_status != kCancelled) {
                QString reason = QString::number(info.last_status);
                if (!info.last_status_text.empty())
                    reason += QLatin1Char(' ') + QString::fromStdString(info.last_status_text);
                Tell(QStringLiteral("呼叫失败"), QStringLiteral("电话未能接通（%1）").arg(reason));
            }
            break;
        default:
            break;
    }
}

void DesktopNotices::OnRegistrationStatus(int status) {
    registration_->OnStatus(status);
}

void DesktopNotices::OnUpdateFound(const QString& versionText) {
    Tell(QStringLiteral("Quelmi网络电话有新版本"), versionText);
}

void DesktopNotices::Tell(const QString& summary, const QString& body) {
    // An empty inFront_ counts as not in front, and an empty sender_ silently drops the message.
    if (inFront_ && inFront_()) return;
    if (sender_) sender_(summary, body);
}

void DesktopNotices::SendOverDBus(const QString& summary, const QString& body) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qWarning("desktop notification not sent: no session bus (%s)", qPrintable(bus.lastError().message()));
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("quelmi"));
    // The arguments follow the Notify signature: app name, replaces-id 0 (a new notification),
    // icon, summary, body, no actions, hints, and timeout -1 (the server's default).
    message << QStringLiteral("Quelmi网络电话") << 0u << QStringLiteral("quelmi") << summary << body
            << QStringList() << hints << -1;
    // The call is asynchronous, so the caller does not wait for the notification server. The
    // watcher has no parent and frees itself with deleteLater once the reply arrives.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError())
            qWarning("desktop notification not delivered: %s", qPrintable(reply.error().message()));
        w->deleteLater();
    });
}
