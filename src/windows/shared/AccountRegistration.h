#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <string>

class PjsuaApp;
class QWidget;

// Replaces the engine's account for a window that changes what it registers with
// (the caller-ID switch, a password change), and tells the user in that window
// when the new registration fails ("通话服务注册失败，请稍后再试（<status>）"):
// at once when the account cannot be added, otherwise when the SIP server's
// answer arrives. The engine stays running either way, so a later registration
// that succeeds makes calls work again.
class AccountRegistration : public QObject {
    Q_OBJECT
public:
    explicit AccountRegistration(QWidget* window);

    // Watches `engine` while `reregister` replaces its account (the account
    // session's PjRemoveAccount, then PjCreateAccount; false when the new account
    // could not be added). Only the outcome of the latest replacement is
    // reported. Without an engine `reregister` runs and nothing is watched.
    void Replace(PjsuaApp* engine, const std::function<bool()>& reregister);

    // The message for a registration that ended with `status`.
    static QString FailureText(int status);

    // A replacement whose outcome has not arrived yet.
    bool Waiting() const { return waiting_; }

private:
    void Finish(unsigned generation, int status);

    QWidget* window_;
    QMetaObject::Connection watch_;
    unsigned generation_ = 0;
    bool waiting_ = false;
};
