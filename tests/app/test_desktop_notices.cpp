// The desktop notices: what is told when, and how it reaches a notification
// service on a private session bus started for this executable.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QProcess>
#include <QVariantMap>
#include <string>
#include <vector>

#include "TestRig.h"
#include "app/DesktopNotices.h"
#include "telephony/CallInfo.h"

namespace {

// Filled by main from dbus-daemon's first line of output before any test runs. It stays empty when
// the daemon could not be started, and the D-Bus test is then reported as needing that component
// instead of failing.
QString g_busAddress;

// Spins the Qt event loop in 20 ms slices until done() holds, so that D-Bus messages and process
// output are delivered meanwhile. It returns false once ms milliseconds pass without success; the
// default is 10 s.
bool WaitUntil(const std::function<bool()>& done, int ms = 10000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A notification service that keeps what it was sent.
class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // One Notify call's arguments, kept in arrival order.
    struct Received {
        QString app, icon, summary, body;
        QVariantMap hints;
        int timeout;
    };
    std::vector<Received> received;

public slots:
    // Exported on the bus through ExportAllSlots. The unnamed replaces-id and actions arguments
    // are ignored, and the running count is returned as the notification id, so the first one is
    // 1.
    uint Notify(const QString& app, uint, const QString& icon, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap& hints, int timeout) {
        received.push_back({app, icon, summary, body, hints, timeout});
        return static_cast<uint>(received.size());
    }
};

// One event for DesktopNotices; kind picks OnCallState, OnRegistrationStatus or OnUpdateFound. An
// Update step uses only text.
struct Step {
    enum Kind { Call, Registration, Update } kind;
    int id = 0;      // call id
    int state = 0;   // call state, or registration status
    int status = 0;  // final SIP status of a call
    const char* text = "";
};

// inFront is what the in-front callback answers for the whole case. told lists the expected
// notices in order, each as summary and body joined by '|'.
struct NoticeCase {
    const char* name;
    bool inFront;
    std::vector<Step> steps;
    std::vector<std::string> told;  // "summary|body"
};

Step Placed(int id) {
    return {Step::Call, id, CallStateCode::kCalling};
}
Step Ringing(int id) {
    return {Step::Call, id, CallStateCode::kEarly, 180, "Ringing"};
}
Step Answered(int id) {
    return {Step::Call, id, CallStateCode::kConfirmed, 200, "OK"};
}
// The final status and reason phrase travel with the disconnected state, which is when the notices
// decide whether the call failed.
Step Ended(int id, int status, const char* reason) {
    return {Step::Call, id, CallStateCode::kDisconnected, status, reason};
}
// The registration status goes in the state field, because the loop passes s.state to
// OnRegistrationStatus.
Step Registered(int status) {
    return {Step::Registration, 0, status};
}

TEST(DesktopNotices, TellsWhatTheUserWouldMissAndNothingInFront) {
    // In these rows only an outgoing call that ends in a failure status is told. The body carries
    // the status and reason phrase in parentheses, or just the number when the phrase is empty. A
    // 200 hang-up, a 487 cancel, an incoming call and an unknown id are not told. Service loss is
    // told on the first failure only: 403 is told, but 408 while still lost is not, and the next
    // 200 tells recovery. An in-front window silences everything.
    const std::vector<NoticeCase> cases = {
        {"busy while hidden",
         false,
         {Placed(1), Ringing(1), Ended(1, 486, "Busy Here")},
         {"呼叫失败|电话未能接通（486 Busy Here）"}},
        {"no reason phrase", false, {Placed(1), Ended(1, 408, "")}, {"呼叫失败|电话未能接通（408）"}},
        {"busy in front", true, {Placed(1), Ringing(1), Ended(1, 486, "Busy Here")}, {}},
        {"answered and ended", false, {Placed(2), Answered(2), Ended(2, 200, "OK")}, {}},
        {"cancelled while ringing", false, {Placed(3), Ringing(3), Ended(3, 487, "Request Terminated")}, {}},
        {"an incoming call is no call of ours",
         false,
         {{Step::Call, 4, CallStateCode::kIncoming}, Ended(4, 487, "Request Terminated"), Ended(5, 480, "x")},
         {}},
        {"service lost once, then back",
         false,
         {Registered(200), Registered(403), Registered(408), Registered(200)},
         {"通话服务已断开|通话服务注册失败，请稍后再试（403）", "通话服务已恢复|可以继续拨打电话"}},
        {"service lost in front", true, {Registered(403), Registered(200)}, {}},
        {"update while hidden",
         false,
         {{Step::Update, 0, 0, 0, "发现新版本：2.0.0.0"}},
         {"Quelmi网络电话有新版本|发现新版本：2.0.0.0"}},
        {"update in front", true, {{Step::Update, 0, 0, 0, "发现新版本：2.0.0.0"}}, {}},
    };
    // A fresh DesktopNotices per case, so that calls it knows of and a lost-service state cannot
    // leak between rows.
    for (const NoticeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> told;
        DesktopNotices notices([&] { return c.inFront; });
        // Replacing the sender keeps the table test off D-Bus; every notice lands in told instead.
        notices.SetSender([&](const QString& summary, const QString& body) {
            told.push_back((summary + QLatin1Char('|') + body).toStdString());
        });
        for (const Step& s : c.steps) {
            if (s.kind == Step::Call)
                notices.OnCallState(CallInfo{s.id, s.state, s.status, s.text, 0});
            else if (s.kind == Step::Registration)
                notices.OnRegistrationStatus(s.state);
            else
                notices.OnUpdateFound(QString::fromUtf8(s.text));
        }
        // Order and count are both compared, so a repeated notice fails as well as a missing one.
        EXPECT_EQ(told, c.told);
    }
}

TEST(DesktopNotices, ReachTheNotificationServiceOnTheSessionBus) {
    QUELMI_REQUIRE_COMPONENT(!g_busAddress.isEmpty(), "dbus-daemon (a private session bus)");
    // A second named connection to the private bus plays the notification server. DesktopNotices
    // reaches it through the session bus address that main put in the environment.
    QDBusConnection server =
        QDBusConnection::connectToBus(g_busAddress, QStringLiteral("notification-server"));
    ASSERT_TRUE(server.isConnected());
    NotificationServer service;
    // The object and the well-known name must both be registered before a notice is sent, or the
    // call would find no receiver.
    ASSERT_TRUE(server.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                      QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.Notifications")));

    // No SetSender here, so the default D-Bus path is exercised.
    DesktopNotices notices([] { return false; });  // the default sender: D-Bus
    notices.OnCallState(CallInfo{7, CallStateCode::kCalling, 0, "", 0});
    notices.OnCallState(CallInfo{7, CallStateCode::kDisconnected, 404, "Not Found", 0});
    // The Notify call arrives through the event loop, which WaitUntil keeps running.
    ASSERT_TRUE(WaitUntil([&] { return !service.received.empty(); }));
    const NotificationServer::Received& got = service.received.front();
    EXPECT_EQ(got.app, QStringLiteral("Quelmi网络电话"));
    EXPECT_EQ(got.icon, QStringLiteral("quelmi"));
    EXPECT_EQ(got.summary, QStringLiteral("呼叫失败"));
    EXPECT_EQ(got.body, QStringLiteral("电话未能接通（404 Not Found）"));
    EXPECT_EQ(got.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("quelmi"));
    // -1 is the Notifications protocol's value for letting the server choose the expiry.
    EXPECT_EQ(got.timeout, -1);

    // The server side is torn down before main stops the bus process.
    server.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    server.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    QDBusConnection::disconnectFromBus(QStringLiteral("notification-server"));
}

}  // namespace

// A private session bus for the whole run: nothing reaches the user's desktop.
int main(int argc, char** argv) {
    // QCoreApplication must exist before the D-Bus connections and QProcess are used.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // Listing tests runs nothing, so no daemon is started for it.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    QProcess bus;
    // --nofork keeps the daemon as this process's child, so terminate and kill reach it.
    // --print-address=1 writes the bus address to standard output, whose first line is read below.
    bus.start(QStringLiteral("dbus-daemon"),
              {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
               QStringLiteral("--print-address=1")});
    // If the daemon does not start or prints no line within 10 s each, g_busAddress stays empty.
    if (bus.waitForStarted(10000) && WaitUntil([&] { return bus.canReadLine(); }, 10000))
        g_busAddress = QString::fromUtf8(bus.readLine()).trimmed();
    // Set before any test, so every session-bus connection goes to the private daemon rather than
    // the user's desktop, even when the address is empty.
    qputenv("DBUS_SESSION_BUS_ADDRESS", g_busAddress.toUtf8());
    const int result = RUN_ALL_TESTS();
    // The daemon is asked to stop first and killed only if it has not exited after 5 s.
    if (bus.state() != QProcess::NotRunning) {
        bus.terminate();
        if (!bus.waitForFinished(5000)) {
            bus.kill();
            bus.waitForFinished(5000);
        }
    }
    return result;
}

#include "test_desktop_notices.moc"
