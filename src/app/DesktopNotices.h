#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <functional>

class PjsuaApp;
class RegistrationNotice;
struct CallInfo;

// What the desktop is told while the program is out of sight: a call that did
// not connect, the call service lost and back, a new version found. Nothing is
// sent while `inFront` holds (the main window is shown and the program has the
// active window). The notices go to the desktop's notification service
// (org.freedesktop.Notifications on the session bus) unless another sender is set.
class DesktopNotices : public QObject {
    Q_OBJECT
public:
    using Sender = std::function<void(const QString& summary, const QString& body)>;

    explicit DesktopNotices(std::function<bool()> inFront, QObject* parent = nullptr);

    // Follows `engine`'s calls and registration (none when null).
    void Watch(PjsuaApp* engine);
    void SetSender(Sender sender) { sender_ = std::move(sender); }

    // One call-state record of the engine.
    void OnCallState(const CallInfo& info);
    // One registration outcome: 200 when registered, else the failure status.
    void OnRegistrationStatus(int status);
    // The update check found `versionText` ("发现新版本：…").
    void OnUpdateFound(const QString& versionText);

    // Sends one notification over D-Bus; a failure to deliver is written to the
    // program's warnings (there is no desktop to show it on).
    static void SendOverDBus(const QString& summary, const QString& body);

private:
    void Tell(const QString& summary, const QString& body);

    std::function<bool()> inFront_;
    Sender sender_;
    RegistrationNotice* registration_;
    QSet<int> outgoing_;  // calls placed and not yet answered or ended
    QMetaObject::Connection calls_;
};
