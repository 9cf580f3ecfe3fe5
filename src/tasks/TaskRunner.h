#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <utility>

// The one way work leaves the GUI thread (a search that only its latest request
// matters for keeps its own long-lived worker, DialSearchWorker).
//
// A task's work runs on a worker thread of its own; what it hands back (its
// result, and any progress it posts on the way) runs afterwards on the thread of
// the `receiver` it was started for, in the order it was posted, and is dropped
// once the receiver has been destroyed. Destroying a receiver never waits for a
// worker: the work must own (or share) everything it touches, or its owner must
// Wait for it before going away.
//
// An exception that escapes the work is written to the error log under the
// task's module ("task exception: " and its text) and nothing is delivered.
//
// Leaving the program waits only for tasks started as `AtExit::Finish` (writes
// that must not stop half-way); any other worker may still be waiting on the
// network when the process ends, and touches nothing but what it owns.
namespace TaskRunner {

enum class AtExit {
    Abandon,  // network and other work the program may leave behind
    Finish,   // a write: the program waits for it before it ends
};

namespace detail {
struct State;
}

// A started task: whether its work has ended, and a wait for that.
class Task {
public:
    Task() = default;
    explicit Task(std::shared_ptr<detail::State> state) : state_(std::move(state)) {}

    // False when no worker could be started.
    bool Started() const { return state_ != nullptr; }
    // The work has returned (or thrown); also true for a task never started.
    bool Finished() const;
    // Waits until the work has ended; a negative `timeoutMs` waits without limit.
    // True when it has ended.
    bool Wait(int timeoutMs = -1) const;

private:
    std::shared_ptr<detail::State> state_;
};

// Given to the work: posts calls to the receiver's thread, in order, each
// dropped when the receiver has gone by the time it would run.
class Progress {
public:
    explicit Progress(std::shared_ptr<detail::State> state) : state_(std::move(state)) {}
    void Post(std::function<void()> call) const;

private:
    std::shared_ptr<detail::State> state_;
};

struct Options {
    AtExit atExit = AtExit::Abandon;
    std::string module = "TaskRunner";  // the error log's module for an escaped exception
};

// Starts `work` on a new worker; when it returns, `deliver` runs on the
// receiver's thread unless the receiver is gone. Not started (logged under the
// module, `deliver` never runs) when the receiver is null or no thread could be
// made.
Task Start(QObject* receiver, std::function<void(const Progress&)> work, std::function<void()> deliver,
           Options options = Options());

// `work`'s result handed to `done` on the receiver's thread.
template <typename Result>
Task Run(QObject* receiver, std::function<Result()> work, std::function<void(const Result&)> done,
         Options options = Options()) {
    auto result = std::make_shared<Result>();
    return Start(
        receiver, [work = std::move(work), result](const Progress&) { *result = work(); },
        [done = std::move(done), result] {
            if (done) done(*result);
        },
        std::move(options));
}

// Tasks whose delivery has neither run nor been dropped yet, of one module (all
// modules when it is empty).
int Outstanding(const std::string& module = std::string());
// Workers still running, of one module (all modules when it is empty).
int Running(const std::string& module = std::string());
// At exit: waits until every `AtExit::Finish` task's work has ended (a negative
// `timeoutMs` without limit). True when none is left.
bool WaitForWrites(int timeoutMs = -1);

}  // namespace TaskRunner
