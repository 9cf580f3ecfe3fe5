#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <utility>

#include "service/ServerRequest.h"
#include "tasks/TaskRunner.h"

// Runs one ServerRequest operation as a task of the TaskRunner, so that no
// network wait happens on the thread that called it (the GUI thread also ticks
// the SIP engine). The worker has its own copy of the request (settings and
// account) and no access to the area-code database; its result reaches
// `receiver`'s thread, and is dropped when the receiver has been destroyed by
// then. Closing a window or quitting never waits for one of these workers, and a
// worker still blocked when the process ends touches nothing but its own copy.
namespace ServiceTask {

// Starts `work` (on the worker, with the request copy); `done` later runs on the
// receiver's thread with the result, unless the receiver is gone. False when no
// worker could be started (logged under "ServiceTask"); then `done` never runs.
template <typename Result>
bool Run(QObject* receiver, const ServerRequest& request, std::function<Result(ServerRequest&)> work,
         std::function<void(const Result&)> done);

// The module of these tasks: the runner counts them, and logs for them, under it.
constexpr const char kTaskModule[] = "ServiceTask";

// Operations whose result has neither been delivered nor dropped yet.
int Outstanding();
// Workers of these operations still running (a result may have been dropped
// while its worker still waits for the network).
int Running();

template <typename Result>
bool Run(QObject* receiver, const ServerRequest& request, std::function<Result(ServerRequest&)> work,
         std::function<void(const Result&)> done) {
    auto result = std::make_shared<Result>();
    ServerRequest copy = request;
    copy.SetAreaCodeDb(nullptr);
    return TaskRunner::Start(
               receiver,
               [copy = std::move(copy), work = std::move(work), result](const TaskRunner::Progress&) mutable {
                   *result = work(copy);
               },
               [done = std::move(done), result] { done(*result); },
               TaskRunner::Options{TaskRunner::AtExit::Abandon, kTaskModule})
        .Started();
}

}  // namespace ServiceTask
