#pragma once

#include <QByteArray>
#include <QObject>

#include <memory>
#include <string>
#include <vector>

#include "service/HttpClient.h"

// The login window's asynchronous fetch: a GET of the login URL on a worker
// thread. Its outcome reaches the owner's thread as queued signals:
//   requestComplete (_WM_REQUEST_COMPLETE): the whole reply (error 0), or no reply
//       and the transport's non-zero error code;
//   requestClosed (_WM_REQUEST_CLOSED): the attempt's connection is closed; always
//       after requestComplete, the last event of an attempt;
//   requestPending (_WM_REQUEST_PENDING): the reply could not be read at once and
//       the request should be issued again. The worker reads every reply whole, so
//       this does not arise here; the signal keeps the window's three events.
// After cancel(), or a new start(), nothing more arrives for the earlier attempt.
class LoginFetch : public QObject {
    Q_OBJECT

public:
    // Replies larger than this are a failure, never cut short.
    static constexpr size_t kMaxReplyBytes = 64 * 1024;
    static constexpr const char* kUserAgent = "QuelmiInternet";

    explicit LoginFetch(QObject* parent = nullptr, HttpClient::Timeouts timeouts = HttpClient::Timeouts());
    ~LoginFetch() override;

    LoginFetch(const LoginFetch&) = delete;
    LoginFetch& operator=(const LoginFetch&) = delete;

    // Starts a fetch of the URL, ending any earlier attempt silently. False when the
    // fetch cannot start (logged under "DlgLogin"); then no signal follows.
    bool start(const std::string& url);

    // Stops the current attempt: no signal of it arrives after this call.
    void cancel();

    // True while a worker thread of any attempt is still running.
    bool busy() const;

signals:
    void requestClosed();
    void requestComplete(const QByteArray& reply, int error);
    void requestPending();

private:
    struct Attempt;
    void Deliver(const std::shared_ptr<Attempt>& attempt, const QByteArray& reply, int error);
    void ReapFinished();

    HttpClient::Timeouts timeouts_;
    std::shared_ptr<Attempt> current_;
    std::vector<std::shared_ptr<Attempt>> attempts_;
};
