#pragma once

#include <QString>
#include <QTimer>
#include <functional>
#include <ostream>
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

// The main() of a widget test executable: every user folder (HOME, XDG_*) points
// into a fresh temporary folder, the offscreen platform is used unless another is
// set, the application object exists, and all tests run.
int RunWidgetTests(int argc, char** argv);

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
