#pragma once

#include <QObject>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SipNetwork.h"
#include "TestRig.h"
#include "WavFile.h"
#include "telephony/CallInfo.h"
#include "telephony/PjsuaApp.h"

// Generous bounds for the waits: the engines run under the sanitizers on a
// shared machine. No test asserts on time.
constexpr int kWaitMs = 20000;

// A wrapper with a data folder of its own, playing a tone file instead of a
// microphone and recording what it hears, bound to loopback, and the call
// states it delivered.
class EngineHarness {
    QTemporaryDir dir_;  // first in, last out: the engine writes into it until the end

public:
    static constexpr int kClientToneHz = 1000;

    explicit EngineHarness(
        PjsuaApp::MainWindowProbe probe = [] { return true; }, bool useFiles = true,
        std::size_t logRotateBytes = PjsuaEnvironment().logRotateBytes,
        const std::function<void(PjsuaEnvironment&)>& adjust = {}) {
        if (qEnvironmentVariableIsSet("QUELMI_KEEP_SANDBOX")) dir_.setAutoRemove(false);
        PjsuaEnvironment environment;
        environment.logRotateBytes = logRotateBytes;
        environment.dataDir = dir_.path().toStdString() + "/data";
        environment.bindAddress = "127.0.0.1";
        environment.useFiles = useFiles;
        if (useFiles) {
            environment.playFile = dir_.path().toStdString() + "/microphone.wav";
            environment.recordFile = RecordPath();
            WavFile::WriteTone(environment.playFile, kClientToneHz, 0.5, 30000);
        }
        if (adjust) adjust(environment);
        app = std::make_unique<PjsuaApp>(std::move(probe), environment);
        QObject::connect(app.get(), &PjsuaApp::callState,
                         [this](const CallInfo& info) { states.push_back(info); });
    }

    std::string RecordPath() const { return dir_.path().toStdString() + "/speaker.wav"; }
    std::string Dir() const { return dir_.path().toStdString(); }

    // The states delivered for call `id`, in order.
    std::vector<int> StatesOf(int id) const {
        std::vector<int> result;
        for (const CallInfo& info : states) {
            if (info.id == id) result.push_back(info.state);
        }
        return result;
    }

    // The last record delivered for call `id` in `state`; nullptr when none.
    const CallInfo* Find(int id, int state) const {
        for (auto it = states.rbegin(); it != states.rend(); ++it) {
            if (it->id == id && it->state == state) return &*it;
        }
        return nullptr;
    }

    // The last_status of that record; -1 when there is none.
    int Status(int id, int state) const {
        const CallInfo* info = Find(id, state);
        return info ? info->last_status : -1;
    }

    bool WaitForState(int id, int state, int timeoutMs = kWaitMs) {
        return SipNetwork::Pump([&] { return Find(id, state) != nullptr; }, timeoutMs);
    }

    bool Register(const SipNetwork& network, const std::string& user, const std::string& password,
                  const std::string& display) {
        return app->PjCreateAccount(user, password, network.Server(), display) &&
               SipNetwork::Pump([&] { return app->RegistrationStatus() != 0; }, kWaitMs) &&
               app->RegistrationStatus() == 200;
    }

    std::unique_ptr<PjsuaApp> app;
    std::vector<CallInfo> states;
};
