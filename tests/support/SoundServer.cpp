/*
 * Runs a private pulseaudio process for the test process inside its own temporary folder, and
 * points the runtime, home, config and state paths at that folder. Start launches the server with
 * only a null sink, a null source and the unix-socket protocol. It polls until the socket exists
 * and `pactl info` succeeds, and only then exports PULSE_SERVER, so engines created later connect
 * to this server. A second QProcess runs parec on the null sink's monitor to record WAV files, and
 * Stop ends that recorder before the server. A file-scope pointer set by SoundServerEnvironment
 * lets tests find the running server, and NoSoundServer points PULSE_SERVER at a missing socket
 * for as long as it lives.
 */
#include "SoundServer.h"

#include "TestRig.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

namespace {

// Used separately for the launch wait, the readiness poll and the recorder's launch, so Start
// alone can take up to about 30 seconds.
constexpr int kStartTimeoutMs = 15000;
// Each stop helper waits this long twice, once after SIGTERM and once after SIGKILL, so a stop is
// bounded by about 10 seconds.
constexpr int kStopTimeoutMs = 5000;
// Not owned; the destructor clears it when it still points at the dying server, so Current does
// not hand out a destroyed object.
SoundServer* g_current = nullptr;

}  // namespace

std::string SoundServer::Binary() {
    // Empty when pulseaudio is not on the PATH; Start turns that into the "not installed" error.
    return QStandardPaths::findExecutable("pulseaudio").toStdString();
}

SoundServer* SoundServer::Current() {
    return g_current;
}

void SoundServer::SetCurrent(SoundServer* server) {
    g_current = server;
}

SoundServer::SoundServer() {
    // With QUELMI_KEEP_SANDBOX set, the folder survives the run, together with its logs and
    // socket, so it can be inspected.
    if (qEnvironmentVariableIsSet("QUELMI_KEEP_SANDBOX")) dir_.setAutoRemove(false);
}

SoundServer::~SoundServer() {
    // Members are destroyed after this body in reverse order, so the folder goes last; stopping
    // here ends both processes before the folder they write into is removed.
    Stop();
    if (g_current == this) g_current = nullptr;
}

std::string SoundServer::Address() const {
    // For a folder D this gives "unix:D/pulse/native", the same socket path Start waits for under
    // XDG_RUNTIME_DIR.
    return "unix:" + Dir() + "/pulse/native";
}

bool SoundServer::Start(std::string* error) {
    if (!dir_.isValid()) {
        *error = "no temporary folder for the sound server";
        return false;
    }
    const QString binary = QString::fromStdString(Binary());
    if (binary.isEmpty()) {
        *error = "pulseaudio is not installed (scripts/install-deps adds it)";
        return false;
    }
    // The folder that becomes XDG_RUNTIME_DIR is made owner-only (rwx for the owner, nothing for
    // others).
    QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Everything the server keeps (socket, cookie, state) stays in the temporary folder.
    env.insert("XDG_RUNTIME_DIR", dir_.path());
    env.insert("HOME", dir_.path());
    env.insert("XDG_CONFIG_HOME", dir_.path() + "/config");
    env.insert("XDG_STATE_HOME", dir_.path() + "/state");
    // Dropping the session bus, the display and any inherited PULSE_SERVER keeps the child from
    // attaching to a desktop session or to another sound server.
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    env.remove("DISPLAY");
    env.remove("PULSE_SERVER");
    server_.setProcessEnvironment(env);
    // stdout truncates the log and stderr then appends to the same file, so both streams of this
    // run end up in pulseaudio.log, which Start's failure message names.
    server_.setStandardOutputFile(dir_.path() + "/pulseaudio.log");
    server_.setStandardErrorFile(dir_.path() + "/pulseaudio.log", QIODevice::Append);
    // -n loads no default script, so the three -L modules are all that exist; the server stays in
    // the foreground, never exits when idle, writes no pid file and logs to stderr.
    server_.start(binary,
                  {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--realtime=no",
                   "--high-priority=no", "--disallow-module-loading=no", "--log-target=stderr", "-L",
                   "module-null-sink", "-L", "module-null-source", "-L", "module-native-protocol-unix"});
    // This only confirms that the process was launched; whether it is ready is checked in the loop
    // below.
    if (!server_.waitForStarted(kStartTimeoutMs)) {
        *error = "pulseaudio did not start";
        return false;
    }
    // A fresh budget for answering, separate from the launch wait above.
    QDeadlineTimer deadline(kStartTimeoutMs);
    // If the server exits early, for example on a bad option, the loop ends at once instead of
    // waiting out the deadline.
    while (!deadline.hasExpired() && server_.state() == QProcess::Running) {
        // Ready means the socket file exists and pactl answers within 2 s; Pactl returns a
        // non-empty string on any success, so an empty result means the server is not ready yet.
        if (QFile::exists(dir_.path() + "/pulse/native") && !Pactl({"info"}, 2000).empty()) {
            qputenv("PULSE_SERVER", Address().c_str());
            return true;
        }
        // At most one probe per 50 ms, plus the time each probe itself takes.
        QThread::msleep(50);
    }
    *error = "pulseaudio did not answer; see " + Dir() + "/pulseaudio.log";
    // The process may still be running when the deadline passes, so a failed Start stops it before
    // returning.
    StopProcess(server_);
    return false;
}

void SoundServer::Stop() {
    // The recorder goes first because it reads from this server's monitor source.
    StopRecording();
    StopProcess(server_);
}

std::string SoundServer::Pactl(const QStringList& arguments, int timeoutMs) const {
    const QString pactl = QStandardPaths::findExecutable("pactl");
    // Without pactl the result is empty, just as for a failed command, so Start's probe never
    // succeeds and Start fails once its deadline passes.
    if (pactl.isEmpty()) return std::string();
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The address is passed twice, as PULSE_SERVER and as --server, so pactl reaches this server
    // whichever one it reads.
    env.insert("PULSE_SERVER", QString::fromStdString(Address()));
    process.setProcessEnvironment(env);
    process.start(pactl, QStringList{"--server", QString::fromStdString(Address())} + arguments);
    // A pactl that runs past timeoutMs is stopped and counts as a failure.
    if (!process.waitForFinished(timeoutMs)) {
        StopProcess(process);
        return std::string();
    }
    // A crash or a non-zero exit code also yields an empty result.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return std::string();
    std::string out = process.readAllStandardOutput().toStdString();
    // Success with no output becomes a single newline, so callers can tell success from failure by
    // emptiness alone; a command that prints nothing returns "\n".
    return out.empty() ? std::string("\n") : out;
}

bool SoundServer::StartRecording(const std::string& wavPath) {
    // Any earlier recording is finished first, so its WAV file is complete and recorder_ can be
    // started again.
    StopRecording();
    const QString parec = QStandardPaths::findExecutable("parec");
    // Needs both parec on the PATH and a running server; otherwise nothing is started.
    if (parec.isEmpty() || !Running()) return false;
    // parec's error output from every recording accumulates in the same parec.log.
    recorder_.setStandardErrorFile(dir_.path() + "/parec.log", QIODevice::Append);
    // Records the monitor of the sink named "null" that Start loaded, in the 8 kHz mono 16-bit
    // format the header promises.
    recorder_.start(parec, {"--server", QString::fromStdString(Address()), "--device=null.monitor",
                            "--format=s16le", "--rate=8000", "--channels=1", "--latency-msec=20",
                            "--file-format=wav", QString::fromStdString(wavPath)});
    // True as soon as parec has launched; this does not wait for audio to arrive.
    return recorder_.waitForStarted(kStartTimeoutMs);
}

void SoundServer::StopRecording() {
    // When no recording runs this returns at once, so Stop and StartRecording can call it
    // unconditionally.
    if (recorder_.state() == QProcess::NotRunning) return;
    recorder_.terminate();  // parec finishes the WAV header on SIGTERM
    // SIGKILL is sent only when SIGTERM has not ended parec within 5 s; a killed parec gets no
    // chance to finish the header.
    if (!recorder_.waitForFinished(kStopTimeoutMs)) {
        recorder_.kill();
        recorder_.waitForFinished(kStopTimeoutMs);
    }
}

void SoundServer::StopProcess(QProcess& process) {
    // The same two-stage stop as the recorder, used for the server and for a pactl that overran
    // its timeout.
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();  // SIGTERM to the PID this fixture started
    if (!process.waitForFinished(kStopTimeoutMs)) {
        process.kill();
        process.waitForFinished(kStopTimeoutMs);
    }
}

void SoundServerEnvironment::SetUp() {
    // A new server is created on each SetUp; as a global environment this happens once per test
    // executable.
    server_ = std::make_unique<SoundServer>();
    std::string error;
    if (server_->Start(&error)) {
        // The server is published only after a successful Start, so a non-null Current means a
        // server that answered.
        SoundServer::SetCurrent(server_.get());
        return;
    }
    // A server that failed is dropped and Current stays null, which makes
    // QUELMI_REQUIRE_SOUND_SERVER skip or fail the tests that need it.
    server_.reset();
    // Strict (make test): the executable fails; by hand the tests that need it skip.
    if (!TestRig::AllowMissing("the private sound server (" + error + ")"))
        ADD_FAILURE() << "the private sound server did not start: " << error;
}

void SoundServerEnvironment::TearDown() {
    // Current is cleared before the server is stopped and freed, so it is never left pointing at a
    // freed server.
    SoundServer::SetCurrent(nullptr);
    if (server_) server_->Stop();
    server_.reset();
}

NoSoundServer::NoSoundServer()
    : saved_(qgetenv("PULSE_SERVER")), wasSet_(qEnvironmentVariableIsSet("PULSE_SERVER")) {
    // Points clients created in this process at a socket path that does not exist; the constructor
    // has already saved the previous state.
    qputenv("PULSE_SERVER", "unix:/nonexistent/quelmi-no-sound-server");
}

NoSoundServer::~NoSoundServer() {
    // wasSet_ separates an unset variable from one that was set to empty, so the earlier state
    // comes back exactly.
    if (wasSet_)
        qputenv("PULSE_SERVER", saved_);
    else
        qunsetenv("PULSE_SERVER");
}
