/*
 * Runs the login GET on a worker thread through a libcurl multi handle and hands the result back
 * to the owner's thread. Each start creates an Attempt that is shared between the object
 * (attempts_ and current_) and its worker. The worker's result travels through progress.Post to
 * Deliver, which emits only for the current, uncancelled attempt. Cancelling sets the attempt's
 * flag and wakes the worker's poll. Attempts stay in attempts_ until their worker has finished and
 * ReapFinished or the destructor waits for them.
 */
#include "service/LoginFetch.h"

#include <curl/curl.h>

#include <QMetaObject>
#include <array>
#include <atomic>
#include <mutex>

#include "app/ErrorLog.h"
#include "tasks/TaskRunner.h"

namespace {

const char kModule[] = "DlgLogin";

struct Body {
    std::string bytes;
    bool tooLong = false;
};

// A chunk that would take the body past kMaxReplyBytes is refused. For example, 65,000 bytes held
// plus a 1,000-byte chunk gives 66,000 > 65,536. Returning a count other than n makes libcurl end
// the transfer with a write error, and tooLong lets the worker report it as an oversize reply.
size_t AppendBounded(char* data, size_t size, size_t count, void* user) {
    Body* body = static_cast<Body*>(user);
    size_t n = size * count;
    if (body->bytes.size() + n > LoginFetch::kMaxReplyBytes) {
        body->tooLong = true;
        return 0;  // aborts the transfer
    }
    body->bytes.append(data, n);
    return n;
}

}  // namespace

struct LoginFetch::Attempt {
    std::atomic<bool> cancelled{false};
    std::atomic<bool> finished{false};
    std::mutex mutex;
    CURLM* multi = nullptr;  // set while the transfer runs; guarded by `mutex`
    TaskRunner::Task task;

    // The flag is set before the lock is taken, so a worker woken from its poll sees it and leaves
    // the loop. The mutex keeps the worker from releasing the multi handle while it is being
    // woken.
    void Cancel() {
        cancelled = true;
        std::lock_guard<std::mutex> lock(mutex);
        if (multi != nullptr) curl_multi_wakeup(multi);
    }
};

LoginFetch::LoginFetch(QObject* parent, HttpClient::Timeouts timeouts)
    : QObject(parent), timeouts_(timeouts) {}

LoginFetch::~LoginFetch() {
    // Every attempt is cancelled before any is waited on, so all the workers stop at the same
    // time. Each worker captures `this`, so all of them must end before the object goes.
    for (auto& attempt : attempts_) attempt->Cancel();
    for (auto& attempt : attempts_) {
        attempt->task.Wait();
    }
}

bool LoginFetch::busy() const {
    for (const auto& attempt : attempts_) {
        // A cancelled attempt still counts as busy until its worker has set `finished`.
        if (!attempt->finished) return true;
    }
    return false;
}

void LoginFetch::cancel() {
    // Dropping current_ is what silences the attempt: Deliver and its queued closing step both
    // compare against current_.
    if (current_) current_->Cancel();
    current_.reset();
    ReapFinished();
}

void LoginFetch::ReapFinished() {
    for (auto it = attempts_.begin(); it != attempts_.end();) {
        if ((*it)->finished) {
            (*it)->task.Wait();
            it = attempts_.erase(it);
        } else {
            ++it;
        }
    }
}

void LoginFetch::Deliver(const std::shared_ptr<Attempt>& attempt, const QByteArray& reply, int error) {
    // Runs on the owner's thread. A result that arrives after cancel() or a newer start() is
    // discarded here.
    if (attempt->cancelled || attempt != current_) return;
    emit requestComplete(reply, error);
    // The slot may have cancelled or restarted the fetch.
    QMetaObject::invokeMethod(
        this,
        [this, attempt] {
            // The check is repeated because the slot for requestComplete may have called cancel()
            // or start(). In that case no requestClosed is sent for this attempt.
            if (attempt->cancelled || attempt != current_) return;
            current_.reset();
            emit requestClosed();
        },
        Qt::QueuedConnection);
}

bool LoginFetch::start(const std::string& url) {
    // Silences any earlier attempt before the new one becomes current.
    cancel();
    EnsureCurlInitialised();
    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    if (easy == nullptr || multi == nullptr) {
        if (easy != nullptr) curl_easy_cleanup(easy);
        if (multi != nullptr) curl_multi_cleanup(multi);
        QUELMI_LOG(kModule, "Out of memory");
        return false;
    }
    // The body and error buffer are shared with the worker's lambda, so they stay valid for
    // libcurl after start returns.
    auto body = std::make_shared<Body>();
    auto errorText = std::make_shared<std::array<char, CURL_ERROR_SIZE>>();
    (*errorText)[0] = '\0';
    bool ok = curl_easy_setopt(easy, CURLOPT_URL, url.c_str()) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeouts_.connectMs) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeouts_.totalMs) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &AppendBounded) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_WRITEDATA, body.get()) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText->data()) == CURLE_OK &&
              curl_multi_add_handle(multi, easy) == CURLM_OK;
    // Every option must be accepted and the easy handle must join the multi handle; otherwise both
    // handles are released and no task starts.
    if (!ok) {
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
        curl_multi_cleanup(multi);
        QUELMI_LOG(kModule, "The request could not be set up");
        return false;
    }

    auto attempt = std::make_shared<Attempt>();
    attempt->multi = multi;
    auto run = [this, attempt, easy, multi, body, errorText](const TaskRunner::Progress& progress) {
        CURLcode result = CURLE_OK;
        bool done = false;
        while (!done && !attempt->cancelled) {
            int running = 0;
            // Each pass drives the transfer, then collects completion messages.
            CURLMcode mc = curl_multi_perform(multi, &running);
            if (mc != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
            int queued = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
                if (msg->msg == CURLMSG_DONE) {
                    result = msg->data.result;
                    done = true;
                }
            }
            // The transfer stopped running without a completion message, so it is reported as an
            // empty reply.
            if (!done && running == 0) {
                result = CURLE_GOT_NOTHING;
                done = true;
            }
            // Waits up to one second for activity. curl_multi_wakeup from Cancel ends the wait
            // early so the cancelled flag is checked again.
            if (!done) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        {
            // The pointer is cleared under the mutex before cleanup, so Cancel can never wake a
            // multi handle that has been freed.
            std::lock_guard<std::mutex> lock(attempt->mutex);
            attempt->multi = nullptr;
        }
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
        curl_multi_cleanup(multi);

        if (!attempt->cancelled) {
            QByteArray reply;
            int error = 0;
            if (result == CURLE_OK) {
                reply = QByteArray(body->bytes.data(), static_cast<qsizetype>(body->bytes.size()));
            } else {
                // An oversize reply is reported as CURLE_FILESIZE_EXCEEDED in place of the write
                // error that aborted it. The log text prefers the limit message, then libcurl's
                // detailed buffer, then the generic text for the code.
                error = body->tooLong ? static_cast<int>(CURLE_FILESIZE_EXCEEDED) : static_cast<int>(result);
                std::string text =
                    body->tooLong ? "login reply longer than " + std::to_string(kMaxReplyBytes) + " bytes"
                    : (*errorText)[0] != '\0' ? std::string(errorText->data())
                                              : curl_easy_strerror(result);
                QUELMI_LOG(kModule, text);
            }
            // Post carries the result to the owner's thread, where Deliver decides whether it is
            // still wanted.
            progress.Post([this, attempt, reply, error] { Deliver(attempt, reply, error); });
        }
        // Set last, after the handles are released and the result is posted, so busy() and
        // ReapFinished see the worker as done only when nothing is left for it to do.
        attempt->finished = true;
    };

    TaskRunner::Options options;
    options.module = kModule;
    attempt->task = TaskRunner::Start(this, run, nullptr, options);
    if (!attempt->task.Started()) {  // logged by the runner
        // The worker never ran, so start releases the handles itself.
        attempt->multi = nullptr;
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
        curl_multi_cleanup(multi);
        return false;
    }
    // The attempt is kept in attempts_ until its worker finishes, even after it stops being
    // current.
    attempts_.push_back(attempt);
    current_ = attempt;
    return true;
}
