#pragma once

#include <QObject>

class PjsuaApp;

// What the user is told of the registration: a failure once (at login or later,
// however often the engine tries again meanwhile), and that it is over once a
// registration succeeds; after that, the next failure is told again. Windows
// present these signals; the decision is made here.
class RegistrationNotice : public QObject {
    Q_OBJECT
public:
    explicit RegistrationNotice(QObject* parent = nullptr);

    // Follows `engine`'s registration outcomes (none when null), starting with the
    // one it has already come to.
    void Watch(PjsuaApp* engine);
    // One outcome: 200 when registered, else the failure status.
    void OnStatus(int status);
    // A failure was told and no registration has succeeded since.
    bool Told() const { return told_; }

signals:
    // Tell the user: "通话服务注册失败，请稍后再试（<status>）".
    void failed(int status);
    // The failure told is over: the account is registered.
    void cleared();

private:
    QMetaObject::Connection watch_;
    bool told_ = false;
};
