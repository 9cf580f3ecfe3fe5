// The engine wrapper against a hostile network: single datagrams from strangers
// and from the server itself, and a registrar that answers what no sound server
// would. The server here is a bare UDP peer of the test (SipPeer), so every
// datagram is the test's own.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "EngineHarness.h"
#include "SipPeer.h"
#include "telephony/SipSocketWatch.h"

namespace {

constexpr char kUser[] = "10001";
constexpr char kPassword[] = "Pw-hostile-1";
constexpr int kQuietMs = 600;  // how long a datagram that gets no answer is given

// The registrar's usual answer: 200 with the binding.
std::string Registered(const std::string& request) {
    std::string contact;
    for (const std::string& line : SipPeer::Lines(request, "Contact")) contact += line + "\r\n";
    return SipPeer::Reply(request, "200 OK", contact + "Expires: 300\r\n");
}

class EngineHostile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Ok());
        server.answer = [](const std::string& request) {
            return request.rfind("REGISTER ", 0) == 0 ? Registered(request) : std::string();
        };
    }

    // Runs the engine until `done`, answering as the server meanwhile.
    bool Run(const std::function<bool()>& done, int timeoutMs) {
        return SipNetwork::Pump(
            [&] {
                server.Poll();
                stranger.Poll();
                return done();
            },
            timeoutMs);
    }

    void StartRegistered() {
        ASSERT_TRUE(client.app->PjsuaAppInit());
        ASSERT_TRUE(client.app->PjCreateAccount(kUser, kPassword, server.Address(), "anonymous"));
        ASSERT_TRUE(Run([&] { return client.app->RegistrationStatus() != 0; }, kWaitMs));
        ASSERT_EQ(client.app->RegistrationStatus(), 200);
    }

    // The engine still answers its server: an OPTIONS gets 200.
    bool StillAnswers() {
        const int before = server.Count("SIP/2.0 200");
        server.SendTo(client.app->SipPort(), server.Request("OPTIONS", Client()));
        return Run([&] { return server.Count("SIP/2.0 200") > before; }, kWaitMs);
    }

    std::string Client() const { return "127.0.0.1:" + std::to_string(client.app->SipPort()); }

    SipPeer server;
    SipPeer stranger;
    EngineHarness client;
};

TEST_F(EngineHostile, HostileDatagramsNeitherCrashNorReachTheEngineAndItKeepsAnswering) {
    ASSERT_NO_FATAL_FAILURE(StartRegistered());
    const int port = client.app->SipPort();
    const std::string to = Client();
    const std::string longName = "\"" + std::string(1000, 'N') + "\"";
    const std::string longVia(5000, 'v');
    struct Case {
        const char* what;
        std::string bytes;
        std::string serverGets;  // what the server gets back; empty: nothing
    };
    const std::vector<Case> cases = {
        {"MESSAGE", server.Request("MESSAGE", to, "Content-Type: text/plain\r\n"), "SIP/2.0 405"},
        {"REFER", server.Request("REFER", to, "Refer-To: <sip:13900000000@127.0.0.1>\r\n"), "SIP/2.0 405"},
        {"REFER in a dialog",
         server.Request("REFER", to, "Refer-To: <sip:13900000000@127.0.0.1>\r\n", "\"x\"", "d1"),
         "SIP/2.0 405"},
        {"SUBSCRIBE", server.Request("SUBSCRIBE", to, "Event: presence\r\n"), "SIP/2.0 405"},
        {"NOTIFY", server.Request("NOTIFY", to, "Event: refer\r\n"), "SIP/2.0 405"},
        {"PUBLISH", server.Request("PUBLISH", to, "Event: presence\r\n"), "SIP/2.0 405"},
        {"INFO", server.Request("INFO", to), "SIP/2.0 405"},
        {"INVITE", server.Request("INVITE", to), "SIP/2.0 486"},
        {"INVITE with a long display name", server.Request("INVITE", to, "", longName), ""},
        {"OPTIONS with a long Via host", server.Request("OPTIONS", to, "", "\"x\"", "", longVia), ""},
        {"Authorization of 60,000 bytes",
         server.Request("OPTIONS", to, "Authorization: Digest " + std::string(60000, 'a') + "\r\n"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // From a stranger: never answered.
        ASSERT_TRUE(stranger.SendTo(port, c.bytes));
        // From the server: refused by us, or dropped.
        const std::size_t before = server.received.size();
        ASSERT_TRUE(server.SendTo(port, c.bytes));
        if (c.serverGets.empty()) {
            Run([] { return false; }, kQuietMs);
            EXPECT_EQ(server.received.size(), before);
        } else {
            EXPECT_TRUE(Run([&] { return server.received.size() > before; }, kWaitMs));
            ASSERT_GT(server.received.size(), before);
            EXPECT_EQ(server.received[before].bytes.rfind(c.serverGets, 0), 0u)
                << server.received[before].bytes;
        }
        EXPECT_TRUE(StillAnswers());
        EXPECT_TRUE(stranger.received.empty());
    }
    EXPECT_TRUE(client.states.empty());  // no call of anyone else's reached the in-call window
    EXPECT_EQ(client.app->CallId(), -1);
    EXPECT_EQ(client.app->RegistrationStatus(), 200);
}

TEST_F(EngineHostile, AFloodOfIncomingCallsIsDeclinedWhole) {
    ASSERT_NO_FATAL_FAILURE(StartRegistered());
    const int port = client.app->SipPort();
    constexpr int kInvites = 300;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kInvites; ++i) {
        ASSERT_TRUE(server.SendTo(port, server.Request("INVITE", Client())));
        // 100 a second, as a flood of 1,000 in 10 s.
        Run([&] { return clock.elapsed() >= 10 * (i + 1); }, 1000);
    }
    // Every one of them declined (each Call-ID answered 486).
    auto declined = [&] {
        std::set<std::string> callIds;
        for (const SipPeer::Datagram& d : server.received) {
            if (d.bytes.rfind("SIP/2.0 486", 0) != 0) continue;
            for (const std::string& line : SipPeer::Lines(d.bytes, "Call-ID")) callIds.insert(line);
        }
        return static_cast<int>(callIds.size());
    };
    EXPECT_TRUE(Run([&] { return declined() == kInvites; }, kWaitMs));
    EXPECT_EQ(declined(), kInvites);
    EXPECT_TRUE(client.states.empty());
    EXPECT_TRUE(StillAnswers());
}

// A registrar that answers what it should not: the failure is told once per
// attempt, the engine does not loop, the credentials meet no other host, and
// once the registrar behaves the next attempt registers.
TEST(EngineHostileRegistrar, MisbehavingRegistrarIsAFailureNeverACrashNorALoop) {
    SipPeer elsewhere;
    ASSERT_TRUE(elsewhere.Ok());
    elsewhere.answer = [](const std::string& request) {
        return SipPeer::Reply(
            request, "401 Unauthorized",
            "WWW-Authenticate: Digest realm=\"elsewhere\", nonce=\"n1\", algorithm=MD5\r\n");
    };
    struct Case {
        const char* what;
        std::function<std::string(const std::string&, int serverPort)> answer;
        int status;
        int maxRegisters;  // REGISTERs the registrar may see before the next attempt
    };
    const std::vector<Case> cases = {
        {"401 Basic",
         [](const std::string& r, int) {
             return SipPeer::Reply(r, "401 Unauthorized", "WWW-Authenticate: Basic realm=\"quelmi\"\r\n");
         },
         401, 12},
        {"302 to itself",
         [](const std::string& r, int serverPort) {
             return SipPeer::Reply(r, "302 Moved Temporarily",
                                   "Contact: <sip:127.0.0.1:" + std::to_string(serverPort) + ">\r\n");
         },
         302, 16},
        {"302 elsewhere",
         [&elsewhere](const std::string& r, int) {
             return SipPeer::Reply(r, "302 Moved Temporarily",
                                   "Contact: <sip:" + elsewhere.Address() + ">\r\n");
         },
         302, 12},
        {"503 Retry-After 0",
         [](const std::string& r, int) {
             return SipPeer::Reply(r, "503 Service Unavailable", "Retry-After: 0\r\n");
         },
         503, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SipPeer server;
        ASSERT_TRUE(server.Ok());
        bool behaving = false;
        server.answer = [&](const std::string& request) {
            if (request.rfind("REGISTER ", 0) != 0) return std::string();
            return behaving ? Registered(request) : c.answer(request, server.Port());
        };
        auto run = [&](const std::function<bool()>& done, int ms) {
            return SipNetwork::Pump(
                [&] {
                    server.Poll();
                    elsewhere.Poll();
                    return done();
                },
                ms);
        };
        EngineHarness client;
        std::vector<int> told;
        QObject::connect(client.app.get(), &PjsuaApp::registrationState, [&](int s) { told.push_back(s); });
        ASSERT_TRUE(client.app->PjsuaAppInit());
        ASSERT_TRUE(client.app->PjCreateAccount(kUser, kPassword, server.Address(), "anonymous"));
        ASSERT_TRUE(run([&] { return !told.empty(); }, kWaitMs));
        EXPECT_EQ(told.front(), c.status);
        // The next attempt waits: the registrar hears no loop meanwhile.
        run([] { return false; }, 3000);
        EXPECT_EQ(told.size(), 1u);
        EXPECT_LE(server.Count("REGISTER "), c.maxRegisters);
        EXPECT_FALSE(elsewhere.AnyContains("Authorization:"));
        EXPECT_FALSE(elsewhere.AnyContains(kUser));  // not even the identity goes there
        // The registrar behaves again: the next attempt registers.
        behaving = true;
        EXPECT_TRUE(run([&] { return !told.empty() && told.back() == 200; }, kWaitMs));
        EXPECT_EQ(client.app->RegistrationStatus(), 200);
    }
}

}  // namespace

namespace {

// A UDP socket on 127.0.0.1:`port` that asks for address and port reuse, as a
// program that wants to share a port would; -1 when the bind is refused.
int BindSharing(int port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TEST(EngineSocket, APortAnotherProgramHoldsIsNeverShared) {
    // Another program holds a port, asking for reuse.
    QProcess holder;
    holder.start("python3", {"-c",
                             "import socket,sys,time\n"
                             "s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM)\n"
                             "s.setsockopt(socket.SOL_SOCKET,socket.SO_REUSEADDR,1)\n"
                             "s.setsockopt(socket.SOL_SOCKET,socket.SO_REUSEPORT,1)\n"
                             "s.bind(('127.0.0.1',0))\n"
                             "print(s.getsockname()[1],flush=True)\n"
                             "sys.stdin.read()\n"});
    ASSERT_TRUE(holder.waitForReadyRead(kWaitMs));
    const int held = holder.readLine().trimmed().toInt();
    ASSERT_GT(held, 0);
    // The engine is asked for exactly that port.
    EngineHarness client([] { return true; }, true, PjsuaEnvironment().logRotateBytes,
                         [held](PjsuaEnvironment& e) { e.sipPort = held; });
    ASSERT_TRUE(client.app->PjsuaAppInit());
    const int port = client.app->SipPort();
    EXPECT_GT(port, 0);
    EXPECT_NE(port, held);
    // Nor can anyone share the engine's port later.
    const int later = BindSharing(port);
    EXPECT_LT(later, 0);
    if (later >= 0) ::close(later);
    holder.closeWriteChannel();  // it ends when its input does
    if (!holder.waitForFinished(kWaitMs)) holder.kill();
}

TEST(EngineSocket, BindsToTheAddressThatReachesTheServer) {
    SipPeer server;
    ASSERT_TRUE(server.Ok());
    server.answer = [](const std::string& request) {
        return request.rfind("REGISTER ", 0) == 0 ? Registered(request) : std::string();
    };
    EngineHarness client([] { return true; }, true, PjsuaEnvironment().logRotateBytes,
                         [&server](PjsuaEnvironment& e) {
                             e.bindAddress.clear();
                             e.sipServer = server.Address();
                         });
    ASSERT_TRUE(client.app->PjsuaAppInit());
    ASSERT_TRUE(client.app->PjCreateAccount(kUser, kPassword, server.Address(), "anonymous"));
    ASSERT_TRUE(
        SipNetwork::Pump([&] { return server.Poll(), client.app->RegistrationStatus() != 0; }, kWaitMs));
    EXPECT_EQ(client.app->RegistrationStatus(), 200);
    const std::vector<int> fds = SipSocketWatch::FindUdpSockets(client.app->SipPort());
    ASSERT_EQ(fds.size(), 1u);
    sockaddr_in local{};
    socklen_t length = sizeof(local);
    ASSERT_EQ(::getsockname(fds[0], reinterpret_cast<sockaddr*>(&local), &length), 0);
    EXPECT_EQ(ntohl(local.sin_addr.s_addr), INADDR_LOOPBACK);  // not every interface
}

}  // namespace

namespace {

// A tick over the bound is written to the engine log with what it handled (the
// bound lowered below every tick, so that the registration's own ticks count).
TEST(EngineTicks, ASlowTickIsLoggedWithWhatItHandled) {
    SipPeer server;
    ASSERT_TRUE(server.Ok());
    server.answer = [](const std::string& request) {
        return request.rfind("REGISTER ", 0) == 0 ? Registered(request) : std::string();
    };
    EngineHarness client([] { return true; }, true, PjsuaEnvironment().logRotateBytes,
                         [](PjsuaEnvironment& e) { e.slowTickMs = -1; });
    ASSERT_TRUE(client.app->PjsuaAppInit());
    ASSERT_TRUE(client.app->PjCreateAccount(kUser, kPassword, server.Address(), "anonymous"));
    ASSERT_TRUE(
        SipNetwork::Pump([&] { return server.Poll(), client.app->RegistrationStatus() == 200; }, kWaitMs));
    client.app->PjsuaAppDestroy(true);  // flushes the log
    std::ifstream file(client.app->LogPath());
    const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("slow engine tick"), std::string::npos);
    EXPECT_NE(log.find("handling 200 REGISTER"), std::string::npos);
}

}  // namespace
