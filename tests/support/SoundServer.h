#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "TestRig.h"

// A private PulseAudio server for one test process: its own runtime folder, a
// null sink and a null source, reachable only through its own unix socket (no
// TCP, no network module). Start() points this process at it (PULSE_SERVER), so
// an engine created afterwards plays into the null sink and records from the
// null source, as on a desktop. Stopped by PID, bounded in time.
class SoundServer {
public:
    // The pulseaudio binary, or empty when it is not installed.
    static std::string Binary();

    SoundServer();
    ~SoundServer();

    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    // Starts the server and waits (bounded) until it answers. False with `error`
    // filled when it did not.
    bool Start(std::string* error);
    void Stop();
    bool Running() const { return server_.state() == QProcess::Running; }

    // "unix:<folder>/pulse/native".
    std::string Address() const;
    std::string Dir() const { return dir_.path().toStdString(); }

    // Records what is played into the null sink, 8 kHz mono 16-bit WAV, until
    // StopRecording. False when the recorder did not start.
    bool StartRecording(const std::string& wavPath);
    void StopRecording();

    // Runs pactl with `arguments` against this server; its standard output, or
    // empty on failure.
    std::string Pactl(const QStringList& arguments, int timeoutMs = 5000) const;

    // The test process's server, set by the global test environment; null when
    // none runs.
    static SoundServer* Current();
    static void SetCurrent(SoundServer* server);

private:
    static void StopProcess(QProcess& process);
    QTemporaryDir dir_;
    QProcess server_;
    QProcess recorder_;
};

// Starts the process's private sound server before the tests and stops it after.
// Under `make test` (QUELMI_STRICT_TESTS=1) a server that cannot start fails the
// test executable; run by hand without it, the tests that need sound skip, and
// this says so loudly.
class SoundServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

private:
    std::unique_ptr<SoundServer> server_;
};

// In a test that needs the sound server: fails under `make test`, skips loudly by
// hand (the environment has already said why).
#define QUELMI_REQUIRE_SOUND_SERVER() \
    QUELMI_REQUIRE_COMPONENT(SoundServer::Current() != nullptr, "the private sound server")

// While it lives, an engine created in this process finds no sound server (a
// machine without sound): PULSE_SERVER names a socket that does not exist.
class NoSoundServer {
public:
    NoSoundServer();
    ~NoSoundServer();

private:
    QByteArray saved_;
    bool wasSet_;
};
