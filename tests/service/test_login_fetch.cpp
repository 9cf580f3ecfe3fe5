// LoginFetch: the asynchronous login GET and its three events.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <chrono>
#include <thread>

#include "RawHttpServer.h"
#include "ServiceTestSupport.h"
#include "service/LoginFetch.h"
#include "service/ServiceReplies.h"

namespace {

// Every wait in these tests is bounded by this limit.
constexpr int kWaitMs = 20000;

// Waits (bounded) until the worker threads are done, without handling events.
bool WaitIdle(const LoginFetch& fetch) {
    // The check runs every 10 ms, up to 2000 times. No events are handled, so signals the worker
    // posts stay queued, which the cancel test relies on.
    for (int i = 0; i < kWaitMs / 10 && fetch.busy(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !fetch.busy();
}

// Pads the notice with 'n' so the JSON is exactly size bytes long; size must be at least the head
// and tail together.
std::string LoginReplyOfSize(size_t size) {
    std::string head =
        "{\"result\":\"0\",\"reason\":\"\",\"zqid\":\"10001\",\"mobile\":\"13800138000\","
        "\"isOpenDisplay\":\"on\",\"notice\":\"";
    std::string tail = "\"}";
    return head + std::string(size - head.size() - tail.size(), 'n') + tail;
}

struct Spies {
    explicit Spies(LoginFetch& fetch)
        : complete(&fetch, &LoginFetch::requestComplete),
          closed(&fetch, &LoginFetch::requestClosed),
          pending(&fetch, &LoginFetch::requestPending) {}
    QSignalSpy complete;
    QSignalSpy closed;
    QSignalSpy pending;
};

TEST(LoginFetch, DeliversTheWholeReplyThenClosed) {
    // The sizes cross 1024 and reach exactly kMaxReplyBytes, and the body must come back byte for
    // byte, with no CRLF conversion.
    for (size_t size : {size_t{200}, size_t{1025}, size_t{5000}, LoginFetch::kMaxReplyBytes}) {
        SCOPED_TRACE(size);
        RawHttpServer server;
        ASSERT_TRUE(server.Start());
        const std::string body = LoginReplyOfSize(size);
        server.SetReply(RawHttpServer::Json(body));
        LoginFetch fetch;
        Spies spies(fetch);
        ASSERT_TRUE(fetch.start(server.Url() + "mobile/login?account=13800138000"));
        // wait runs the event loop until requestClosed arrives, which follows requestComplete,
        // whose second argument is 0 on success.
        ASSERT_TRUE(spies.closed.wait(kWaitMs));
        ASSERT_EQ(spies.complete.count(), 1);
        QByteArray reply = spies.complete.at(0).at(0).toByteArray();
        EXPECT_EQ(spies.complete.at(0).at(1).toInt(), 0);
        EXPECT_EQ(reply.toStdString(), body);
        LoginReply parsed = ServiceReplies::ParseLoginReply(reply.toStdString());
        EXPECT_EQ(parsed.status, 0);
        EXPECT_EQ(parsed.accountId, "10001");
        EXPECT_EQ(spies.pending.count(), 0);
        EXPECT_EQ(server.Target(0), "/mobile/login?account=13800138000");
        EXPECT_EQ(server.Requests()[0].rfind("GET ", 0), 0u);
    }
}

TEST(LoginFetch, FailuresArriveAsAnErrorCode) {
    RawHttpServer tooLong;
    ASSERT_TRUE(tooLong.Start());
    // One byte past the bound must fail with an empty reply.
    tooLong.SetReply(RawHttpServer::Json(LoginReplyOfSize(LoginFetch::kMaxReplyBytes + 1)));
    RawHttpServer silent;
    ASSERT_TRUE(silent.Start());
    silent.SetMode(RawHttpServer::Mode::Silent);
    RawHttpServer redirect;
    ASSERT_TRUE(redirect.Start());
    redirect.SetReply(RawHttpServer::Response(302, "Found", "text/html", "moved", "Location: /other\r\n"));
    struct Case {
        const char* name;
        std::string url;
        bool failed;
        std::string reply;
    } cases[] = {
        {"beyond the bound", tooLong.Url() + "login", true, ""},
        {"never answers", silent.Url() + "login", true, ""},
        {"closed port", "http://127.0.0.1:" + std::to_string(RawHttpServer::ClosedPort()) + "/login", true,
         ""},
        {"redirect is not followed", redirect.Url() + "login", false, "moved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        LoginFetch fetch(nullptr, HttpClient::Timeouts{2000, 1500});
        Spies spies(fetch);
        ASSERT_TRUE(fetch.start(c.url));
        ASSERT_TRUE(spies.closed.wait(kWaitMs));
        ASSERT_EQ(spies.complete.count(), 1);
        EXPECT_EQ(spies.complete.at(0).at(0).toByteArray().toStdString(), c.reply);
        // A non-zero code marks failure, and each failure logs exactly one reason under DlgLogin.
        // The 302 body counts as a success with no log entry.
        EXPECT_EQ(spies.complete.at(0).at(1).toInt() != 0, c.failed);
        EXPECT_EQ(log.Reasons("DlgLogin").size(), c.failed ? 1u : 0u);
    }
    // A single request to the redirecting server confirms that nothing followed the Location
    // header.
    EXPECT_EQ(redirect.RequestCount(), 1u);
}

TEST(LoginFetch, NothingArrivesAfterCancel) {
    RawHttpServer silent;
    ASSERT_TRUE(silent.Start());
    silent.SetMode(RawHttpServer::Mode::Silent);
    RawHttpServer answering;
    ASSERT_TRUE(answering.Start());
    answering.SetReply(RawHttpServer::Json(LoginReplyOfSize(300)));

    LoginFetch fetch;
    Spies spies(fetch);
    // Cancelled while the server holds the request.
    ASSERT_TRUE(fetch.start(silent.Url() + "login"));
    // The request must be recorded first, so the cancel happens while the server holds an open
    // connection that never gets an answer.
    for (int i = 0; i < kWaitMs / 10 && silent.RequestCount() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(silent.RequestCount(), 1u);
    fetch.cancel();
    // busy must drop within the bound after cancel, even though the silent server never replies.
    ASSERT_TRUE(WaitIdle(fetch));
    // Cancelled after the worker has posted its outcome, before the events are handled.
    ASSERT_TRUE(fetch.start(answering.Url() + "login"));
    // The worker finishes here, but its outcome is still queued, because no events have been
    // handled yet.
    ASSERT_TRUE(WaitIdle(fetch));
    fetch.cancel();
    // The queue is drained twice, so events posted while handling the first batch also run; none
    // may emit a signal.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(spies.complete.count(), 0);
    EXPECT_EQ(spies.closed.count(), 0);
    EXPECT_EQ(spies.pending.count(), 0);
    EXPECT_EQ(answering.RequestCount(), 1u);
}

TEST(LoginFetch, RestartDropsTheEarlierAttempt) {
    RawHttpServer first;
    ASSERT_TRUE(first.Start());
    first.SetReply(RawHttpServer::Json("{\"result\":\"1\"}"));
    RawHttpServer second;
    ASSERT_TRUE(second.Start());
    second.SetReply(RawHttpServer::Json("{\"result\":\"2\"}"));
    LoginFetch fetch;
    Spies spies(fetch);
    ASSERT_TRUE(fetch.start(first.Url() + "login"));
    // The first attempt's outcome stays queued, unhandled, when the second start replaces it.
    ASSERT_TRUE(WaitIdle(fetch));
    ASSERT_TRUE(fetch.start(second.Url() + "login"));
    ASSERT_TRUE(spies.closed.wait(kWaitMs));
    // Extra events are drained, so any late signal from the first attempt would be counted; only
    // the second reply and one closed may appear.
    QCoreApplication::processEvents();
    ASSERT_EQ(spies.complete.count(), 1);
    EXPECT_EQ(spies.complete.at(0).at(0).toByteArray().toStdString(), "{\"result\":\"2\"}");
    EXPECT_EQ(spies.closed.count(), 1);
}

}  // namespace
