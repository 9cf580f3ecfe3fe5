// ServiceTask: service operations off the caller's thread, their results
// delivered to a receiver that still exists, and workers nobody waits for.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <QThread>
#include <memory>

#include "RawHttpServer.h"
#include "service/ServerRequest.h"
#include "service/ServiceTask.h"
#include "service/ServiceTypes.h"

namespace {

constexpr int kWaitMs = 20000;

// A client whose service and location addresses are `url`.
ServerRequest ClientOf(const std::string& url) {
    AppConfig config;
    config.baseUrl = url;
    config.locationUrl = url;
    ServerRequest request(config);
    request.SetAccount("10001", "secret1");
    return request;
}

struct Balance {
    int status = -2;
    BalanceInfo info;
};

bool StartBalance(QObject* receiver, const ServerRequest& request, std::shared_ptr<Balance> seen,
                  Qt::HANDLE* deliveredOn) {
    return ServiceTask::Run<Balance>(
        receiver, request,
        [](ServerRequest& service) {
            Balance answer;
            std::string reason;
            answer.status = service.SearchBalance(reason, answer.info);
            return answer;
        },
        [seen, deliveredOn](const Balance& answer) {
            *seen = answer;
            *deliveredOn = QThread::currentThreadId();
        });
}

// The answer reaches the receiver on its own thread; the caller did not wait for it.
TEST(ServiceTask, DeliversTheResultOnTheReceiversThread) {
    RawHttpServer server;
    ASSERT_TRUE(server.Start());
    server.SetReply(RawHttpServer::Json(
        R"({"result":"0","reason":"","basicbalance":"10.00","balance":"12.5","giftbalance":"2.50",)"
        R"("directCallTime":12,"vipvalidday":"30","vip_validtime":"2030-01-01",)"
        R"("display_vaild_date":"0天","valid_date":"2030-06-30"})"));
    QObject receiver;
    auto seen = std::make_shared<Balance>();
    Qt::HANDLE deliveredOn = nullptr;
    ASSERT_TRUE(StartBalance(&receiver, ClientOf(server.Url()), seen, &deliveredOn));
    EXPECT_EQ(seen->status, -2);  // nothing yet: the request runs elsewhere
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen->status != -2; }, kWaitMs));
    EXPECT_EQ(seen->status, 0);
    EXPECT_FLOAT_EQ(seen->info.balance, 12.5f);
    EXPECT_EQ(deliveredOn, QThread::currentThreadId());
    ASSERT_TRUE(QTest::qWaitFor([] { return ServiceTask::Running() == 0; }, kWaitMs));
    EXPECT_EQ(ServiceTask::Outstanding(), 0);
}

// A receiver destroyed while its request waits: the late answer is dropped, and
// destroying it did not wait for the worker.
TEST(ServiceTask, AnswerAfterTheReceiverWentIsDropped) {
    RawHttpServer server;
    ASSERT_TRUE(server.Start());
    server.SetMode(RawHttpServer::Mode::Silent);
    auto seen = std::make_shared<Balance>();
    Qt::HANDLE deliveredOn = nullptr;
    {
        auto receiver = std::make_unique<QObject>();
        ASSERT_TRUE(StartBalance(receiver.get(), ClientOf(server.Url()), seen, &deliveredOn));
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.RequestCount() == 1; }, kWaitMs));
        EXPECT_EQ(ServiceTask::Outstanding(), 1);
        receiver.reset();  // the window closes while the service is silent
    }
    EXPECT_EQ(ServiceTask::Outstanding(), 0);
    EXPECT_EQ(ServiceTask::Running(), 1);
    // The service answers after all; nothing reaches the receiver that is gone.
    server.SetReply(RawHttpServer::Json(R"({"result":"0","reason":""})"));
    server.Stop();  // closes the held connection
    ASSERT_TRUE(QTest::qWaitFor([] { return ServiceTask::Running() == 0; }, kWaitMs));
    QCoreApplication::processEvents();
    EXPECT_EQ(seen->status, -2);
    EXPECT_EQ(deliveredOn, nullptr);
}

// A worker still blocked on a silent service when the process ends: the process
// exits at once, without a crash or a leak report (this test's process ends
// with the worker waiting).
TEST(ServiceTask, WorkerBlockedAtExitIsLeftBehind) {
    static RawHttpServer* silent = new RawHttpServer;  // lives until the process ends
    ASSERT_TRUE(silent->Start());
    silent->SetMode(RawHttpServer::Mode::Silent);
    static QObject* receiver = new QObject;
    auto seen = std::make_shared<Balance>();
    static Qt::HANDLE deliveredOn = nullptr;
    ASSERT_TRUE(StartBalance(receiver, ClientOf(silent->Url()), seen, &deliveredOn));
    ASSERT_TRUE(QTest::qWaitFor([] { return silent->RequestCount() == 1; }, kWaitMs));
    EXPECT_EQ(ServiceTask::Running(), 1);
    EXPECT_EQ(seen->status, -2);
}

}  // namespace
