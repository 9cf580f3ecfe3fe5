#include "ServiceTask.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

#include "ErrorLog.h"

namespace {

const char kModule[] = "ServiceTask";

// Guards every link between a worker and its delivery object, and the
// application's lifetime as the workers see it. A plain mutex: it is never
// destroyed while a worker could use it (trivial destructor).
std::mutex g_mutex;
bool g_appAlive = false;  // a QCoreApplication exists that registered OnAppGone
std::atomic<int> g_outstanding{0};
std::atomic<int> g_running{0};

void OnAppGone() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_appAlive = false;
}

// What a worker knows of its delivery object; guarded by g_mutex.
struct Link {
    QObject* delivery = nullptr;  // null once the delivery object is gone
};

// Lives on the receiver's thread as the receiver's child, so it dies with it.
class Delivery : public QObject {
public:
    Delivery(QObject* receiver, std::function<void()> deliver, std::shared_ptr<Link> link)
        : QObject(receiver), deliver_(std::move(deliver)), link_(std::move(link)) {}

    ~Delivery() override {
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            link_->delivery = nullptr;
        }
        --g_outstanding;
    }

    // On the receiver's thread: hands the result over, once.
    void Fire() {
        std::function<void()> deliver = std::move(deliver_);
        delete this;
        if (deliver) deliver();
    }

private:
    std::function<void()> deliver_;
    std::shared_ptr<Link> link_;
};

}  // namespace

namespace ServiceTask {

int Outstanding() {
    return g_outstanding.load();
}

int Running() {
    return g_running.load();
}

bool detail::Start(QObject* receiver, std::function<void()> work, std::function<void()> deliver) {
    if (receiver == nullptr) return false;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_appAlive && QCoreApplication::instance() != nullptr) {
            qAddPostRoutine(&OnAppGone);
            g_appAlive = true;
        }
    }
    auto link = std::make_shared<Link>();
    ++g_outstanding;
    auto* delivery = new Delivery(receiver, std::move(deliver), link);
    link->delivery = delivery;
    ++g_running;
    try {
        std::thread([work = std::move(work), link]() mutable {
            work();
            work = nullptr;  // the request copy goes before the result is announced
            {
                std::lock_guard<std::mutex> lock(g_mutex);
                if (link->delivery != nullptr && g_appAlive) {
                    auto* target = static_cast<Delivery*>(link->delivery);
                    QMetaObject::invokeMethod(
                        target, [target] { target->Fire(); }, Qt::QueuedConnection);
                }
            }
            --g_running;
        }).detach();
    } catch (const std::system_error& e) {
        --g_running;
        delete delivery;
        QUELMI_LOG(kModule, e.what());
        return false;
    }
    return true;
}

}  // namespace ServiceTask
