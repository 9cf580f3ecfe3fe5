#include "tasks/TaskRunner.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "app/ErrorLog.h"

namespace {

// Guards every link between a worker and its delivery object, and the
// application's lifetime as the workers see it. Plain mutexes: never destroyed
// while a worker could use them (trivial destructors).
std::mutex g_mutex;
bool g_appAlive = false;  // a QCoreApplication exists that registered OnAppGone
// Counts by module; guarded by g_mutex. Kept in a leaked map: workers may still
// count down while the process ends.
struct Counts {
    int outstanding = 0;
    int running = 0;
};
std::map<std::string, Counts>& CountsByModule() {
    static auto* counts = new std::map<std::string, Counts>();
    return *counts;
}

void Count(const std::string& module, int Counts::*which, int change) {
    std::lock_guard<std::mutex> lock(g_mutex);
    CountsByModule()[module].*which += change;
}

int Total(const std::string& module, int Counts::*which) {
    std::lock_guard<std::mutex> lock(g_mutex);
    int total = 0;
    for (const auto& [name, counts] : CountsByModule()) {
        if (module.empty() || name == module) total += counts.*which;
    }
    return total;
}

std::mutex g_writeMutex;
std::condition_variable g_writeDone;
int g_writes = 0;  // AtExit::Finish work still running; guarded by g_writeMutex

void OnAppGone() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_appAlive = false;
}

// Lives on the receiver's thread as the receiver's child, so it dies with it.
class Delivery : public QObject {
public:
    Delivery(QObject* receiver, std::function<void()> deliver,
             std::shared_ptr<TaskRunner::detail::State> state);
    ~Delivery() override;

    // On the receiver's thread: hands the result over, once.
    void Fire() {
        std::function<void()> deliver = std::move(deliver_);
        delete this;
        if (deliver) deliver();
    }

private:
    std::function<void()> deliver_;
    std::shared_ptr<TaskRunner::detail::State> state_;
};

}  // namespace

namespace TaskRunner::detail {
struct State {
    std::string module;
    QObject* delivery = nullptr;  // null once the delivery object is gone; guarded by g_mutex
    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;  // guarded by `mutex`
};
}  // namespace TaskRunner::detail

namespace {

Delivery::Delivery(QObject* receiver, std::function<void()> deliver,
                   std::shared_ptr<TaskRunner::detail::State> state)
    : QObject(receiver), deliver_(std::move(deliver)), state_(std::move(state)) {}

Delivery::~Delivery() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        state_->delivery = nullptr;
    }
    Count(state_->module, &Counts::outstanding, -1);
}

// Queues `call` to the task's delivery object, if it and the application still exist.
void PostTo(TaskRunner::detail::State& state, std::function<void(Delivery*)> call) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (state.delivery == nullptr || !g_appAlive) return;
    auto* target = static_cast<Delivery*>(state.delivery);
    QMetaObject::invokeMethod(
        target, [target, call = std::move(call)] { call(target); }, Qt::QueuedConnection);
}

void EndWrite() {
    std::lock_guard<std::mutex> lock(g_writeMutex);
    --g_writes;
    g_writeDone.notify_all();
}

}  // namespace

namespace TaskRunner {

bool Task::Finished() const {
    if (!state_) return true;
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->finished;
}

bool Task::Wait(int timeoutMs) const {
    if (!state_) return true;
    std::unique_lock<std::mutex> lock(state_->mutex);
    if (timeoutMs < 0) {
        state_->ended.wait(lock, [this] { return state_->finished; });
        return true;
    }
    return state_->ended.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [this] { return state_->finished; });
}

void Progress::Post(std::function<void()> call) const {
    PostTo(*state_, [call = std::move(call)](Delivery*) {
        if (call) call();
    });
}

int Outstanding(const std::string& module) {
    return Total(module, &Counts::outstanding);
}

int Running(const std::string& module) {
    return Total(module, &Counts::running);
}

bool WaitForWrites(int timeoutMs) {
    std::unique_lock<std::mutex> lock(g_writeMutex);
    if (timeoutMs < 0) {
        g_writeDone.wait(lock, [] { return g_writes == 0; });
        return true;
    }
    return g_writeDone.wait_for(lock, std::chrono::milliseconds(timeoutMs), [] { return g_writes == 0; });
}

Task Start(QObject* receiver, std::function<void(const Progress&)> work, std::function<void()> deliver,
           Options options) {
    if (receiver == nullptr) {
        QUELMI_LOG(options.module, "task without a receiver");
        return Task();
    }
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_appAlive && QCoreApplication::instance() != nullptr) {
            qAddPostRoutine(&OnAppGone);
            g_appAlive = true;
        }
    }
    auto state = std::make_shared<detail::State>();
    state->module = options.module;
    Count(options.module, &Counts::outstanding, 1);
    auto* delivery = new Delivery(receiver, std::move(deliver), state);
    state->delivery = delivery;
    const bool write = options.atExit == AtExit::Finish;
    if (write) {
        std::lock_guard<std::mutex> lock(g_writeMutex);
        ++g_writes;
    }
    Count(options.module, &Counts::running, 1);
    try {
        std::thread([work = std::move(work), state, write, module = options.module]() mutable {
            bool ok = true;
            try {
                work(Progress(state));
            } catch (const std::exception& e) {
                ok = false;
                QUELMI_LOG(module, std::string("task exception: ") + e.what());
            } catch (...) {
                ok = false;
                QUELMI_LOG(module, "task exception");
            }
            work = nullptr;  // what the work owned goes before the result is announced
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                state->finished = true;
                state->ended.notify_all();
            }
            if (ok)
                PostTo(*state, [](Delivery* target) { target->Fire(); });
            else
                PostTo(*state, [](Delivery* target) { delete target; });
            if (write) EndWrite();
            Count(state->module, &Counts::running, -1);
        }).detach();
    } catch (const std::system_error& e) {
        Count(options.module, &Counts::running, -1);
        if (write) EndWrite();
        delete delivery;
        QUELMI_LOG(options.module, e.what());
        return Task();
    }
    return Task(state);
}

}  // namespace TaskRunner
