// TaskRunner: work off the caller's thread, its progress and result delivered on
// the receiver's thread and dropped once the receiver has gone; exceptions
// logged; exit waiting only for writes.
#include <gtest/gtest.h>

#include <QObject>
#include <QTest>
#include <QThread>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ServiceTestSupport.h"
#include "tasks/TaskRunner.h"

namespace {

constexpr int kWaitMs = 20000;

// Holds a worker until the test opens it.
struct Gate {
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
};

// This file's tasks log and are counted under their own module.
const char kModule[] = "TaskRunnerTest";

TaskRunner::Options Options(TaskRunner::AtExit atExit = TaskRunner::AtExit::Abandon) {
    TaskRunner::Options options;
    options.atExit = atExit;
    options.module = kModule;
    return options;
}

bool AllSettled() {
    return QTest::qWaitFor(
        [] { return TaskRunner::Running(kModule) == 0 && TaskRunner::Outstanding(kModule) == 0; }, kWaitMs);
}

}  // namespace

// Progress and the result arrive on the receiver's thread, in the order the work
// posted them, while the work itself ran on another thread.
TEST(TaskRunner, DeliversProgressThenTheResultOnTheReceiversThread) {
    QObject receiver;
    auto seen = std::make_shared<std::vector<std::string>>();
    auto workThread = std::make_shared<Qt::HANDLE>(nullptr);
    std::vector<Qt::HANDLE> deliveredOn;
    const TaskRunner::Task task = TaskRunner::Start(
        &receiver,
        [seen, workThread, &deliveredOn](const TaskRunner::Progress& progress) {
            *workThread = QThread::currentThreadId();
            for (const char* step : {"1/2", "2/2"})
                progress.Post([seen, step, &deliveredOn] {
                    seen->push_back(step);
                    deliveredOn.push_back(QThread::currentThreadId());
                });
        },
        [seen, &deliveredOn] {
            seen->push_back("done");
            deliveredOn.push_back(QThread::currentThreadId());
        },
        Options());
    ASSERT_TRUE(task.Started());
    ASSERT_TRUE(task.Wait(kWaitMs));
    EXPECT_TRUE(seen->empty());  // nothing runs on the receiver's thread before its loop does
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen->size() == 3; }, kWaitMs));
    EXPECT_EQ(*seen, (std::vector<std::string>{"1/2", "2/2", "done"}));
    EXPECT_NE(*workThread, QThread::currentThreadId());
    for (Qt::HANDLE thread : deliveredOn) EXPECT_EQ(thread, QThread::currentThreadId());
    EXPECT_TRUE(AllSettled());
}

// A receiver destroyed while its work runs: neither progress nor result reaches
// anything, and destroying it did not wait for the worker.
TEST(TaskRunner, DropsWhatArrivesAfterTheReceiverWent) {
    Gate gate;
    auto delivered = std::make_shared<int>(0);
    TaskRunner::Task task;
    {
        QObject receiver;
        task = TaskRunner::Run<int>(
            &receiver,
            [opened = gate.opened] {
                opened.wait_for(std::chrono::milliseconds(kWaitMs));
                return 7;
            },
            [delivered](const int& value) { *delivered += value; }, Options());
        ASSERT_TRUE(task.Started());
        EXPECT_EQ(TaskRunner::Outstanding(kModule), 1);
    }
    EXPECT_EQ(TaskRunner::Outstanding(kModule), 0);
    EXPECT_FALSE(task.Finished());
    gate.open.set_value();
    ASSERT_TRUE(task.Wait(kWaitMs));
    QTest::qWait(50);  // a delivery wrongly queued would run here
    EXPECT_EQ(*delivered, 0);
    EXPECT_TRUE(AllSettled());
}

// An exception escaping the work is written to the log under the task's module;
// nothing is delivered and the task is settled.
TEST(TaskRunner, LogsAnExceptionOfTheWork) {
    LogCapture log;
    QObject receiver;
    bool delivered = false;
    const TaskRunner::Task task = TaskRunner::Start(
        &receiver, [](const TaskRunner::Progress&) { throw std::runtime_error("disk full"); },
        [&delivered] { delivered = true; }, Options());
    ASSERT_TRUE(task.Wait(kWaitMs));
    EXPECT_TRUE(AllSettled());
    EXPECT_FALSE(delivered);
    EXPECT_EQ(log.Reasons(kModule), (std::vector<std::string>{"task exception: disk full"}));
}

// Leaving the program waits for a write still running, never for other work.
TEST(TaskRunner, ExitWaitsOnlyForWrites) {
    QObject receiver;
    Gate network;
    Gate write;
    const auto blocked = [](const Gate& gate) {
        return [opened = gate.opened](const TaskRunner::Progress&) {
            opened.wait_for(std::chrono::milliseconds(kWaitMs));
        };
    };
    const TaskRunner::Task fetch = TaskRunner::Start(&receiver, blocked(network), nullptr, Options());
    ASSERT_TRUE(fetch.Started());
    EXPECT_TRUE(TaskRunner::WaitForWrites(0));

    const TaskRunner::Task save =
        TaskRunner::Start(&receiver, blocked(write), nullptr, Options(TaskRunner::AtExit::Finish));
    ASSERT_TRUE(save.Started());
    EXPECT_FALSE(TaskRunner::WaitForWrites(20));
    write.open.set_value();
    EXPECT_TRUE(TaskRunner::WaitForWrites(kWaitMs));
    EXPECT_TRUE(save.Finished());
    EXPECT_FALSE(fetch.Finished());

    network.open.set_value();
    ASSERT_TRUE(fetch.Wait(kWaitMs));
    EXPECT_TRUE(AllSettled());
}
