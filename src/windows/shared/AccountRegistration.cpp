/*
 * Swaps an engine's SIP account and reports a failed registration in a message box over the owning
 * window. Replace bumps a generation counter, points one queued connection at the engine's
 * registrationState signal and runs the caller's callback. Finish acts only on the first outcome
 * of the latest generation.
 */
#include "shared/AccountRegistration.h"

#include <QWidget>

#include "app/ErrorLog.h"
#include "controls/DlgMessage.h"
#include "telephony/PjsuaApp.h"

namespace {
constexpr char kModule[] = "AccountRegistration";
}

AccountRegistration::AccountRegistration(QWidget* window) : QObject(window), window_(window) {}

QString AccountRegistration::FailureText(int status) {
    return QStringLiteral("通话服务注册失败，请稍后再试（%1）").arg(status);
}

void AccountRegistration::Replace(PjsuaApp* engine, const std::function<bool()>& reregister) {
    if (engine == nullptr) {
        reregister();
        return;
    }
    // A Finish that was queued for an earlier replacement carries a smaller generation and is
    // dropped.
    const unsigned generation = ++generation_;
    waiting_ = true;
    // Only one watch exists at a time: the previous connection goes before the new one is made.
    disconnect(watch_);
    // The outcome arrives from inside the engine's tick: the message box waits for the event loop.
    watch_ = connect(
        engine, &PjsuaApp::registrationState, this,
        [this, generation](int status) { Finish(generation, status); }, Qt::QueuedConnection);
    if (!reregister()) {
        QUELMI_LOG(kModule, "PjCreateAccount failed");
        // The failure is reported at once, inside Replace, without waiting for the engine.
        Finish(generation, PjsuaApp::kStatusNoAccount);
    }
}

void AccountRegistration::Finish(unsigned generation, int status) {
    if (generation != generation_ || !waiting_) return;  // an earlier replacement, or already told
    waiting_ = false;
    disconnect(watch_);
    if (status == 200) return;
    CDlgMessage box(window_);
    box.SetMessage(QStringLiteral("提示"), FailureText(status), true);
    box.exec();
}
