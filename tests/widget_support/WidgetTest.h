#pragma once

#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Generous bound for every wait: the sandbox processes and the engine run under
// the sanitizers on a shared machine. No test asserts on time.
constexpr int kWidgetWaitMs = 30000;

// Runs the event loop until `done` holds or `ms` passed; the last value of `done`.
bool WaitUntil(const std::function<bool()>& done, int ms = kWidgetWaitMs);

// Answers every skinned message box that becomes the active modal window: with
// its first button ("确定", "是", "删除") or, with `answerNo`, its second. Keeps
// the text of each box it answered.
class MessageWatcher {
public:
    explicit MessageWatcher(bool answerNo = false);
    std::vector<QString> texts;
    std::vector<QString> titles;

private:
    QTimer timer_;
};

class CQuelmiApp;
class PjsuaApp;

// A telephony engine bound to 127.0.0.1 with its data in `dir`, initialised. With
// `files` it plays a 1 kHz tone file instead of a microphone and records what the
// speaker would play into `dir`/speaker.wav; without, it looks for a sound card.
// Null when it could not be set up.
std::unique_ptr<PjsuaApp> StartLoopbackEngine(const std::string& dir, bool files = true);

// What a test executable adds around its tests.
struct WidgetTestRun {
    // A process-wide error log at <data folder>/Quelmi.log while the tests run.
    bool errorLog = false;
    // Runs once the application object exists, before the tests; false: the tests
    // do not run and the executable fails. Not called when gtest only lists tests.
    std::function<bool(CQuelmiApp&)> setUp;
    // Runs after the tests (also after a failed setUp).
    std::function<void(CQuelmiApp&)> tearDown;
};

// The main() of a widget test executable. Every user folder (HOME, XDG_*) points
// into a fresh temporary folder that is removed afterwards, no proxy is used, no
// configuration file is read (QUELMI_CONFIG names a missing one), the offscreen
// platform is used unless another is set, and the application object exists with
// its data folder in the temporary folder. Services the tests left in the
// application object are released before it goes.
int RunWidgetTests(int argc, char** argv, const WidgetTestRun& run = WidgetTestRun());

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
