/*
 * Turns registration outcomes into one failure notice per run of failures and a cleared notice on
 * the success that ends it. Watch first replays any outcome the engine has already reached.
 */
#include "telephony/RegistrationNotice.h"

#include "telephony/PjsuaApp.h"

RegistrationNotice::RegistrationNotice(QObject* parent) : QObject(parent) {}

void RegistrationNotice::Watch(PjsuaApp* engine) {
    // Drops the earlier connection, so calling Watch again does not leave two connections
    // delivering outcomes.
    disconnect(watch_);
    told_ = false;
    if (engine == nullptr) return;
    watch_ = connect(engine, &PjsuaApp::registrationState, this, &RegistrationNotice::OnStatus);
    const int status = engine->RegistrationStatus();
    if (status != 0) OnStatus(status);  // an outcome that came before the watch
}

void RegistrationNotice::OnStatus(int status) {
    if (status == 200) {
        if (!told_) return;
        told_ = false;
        emit cleared();
        return;
    }
    if (told_) return;
    told_ = true;
    emit failed(status);
}
