// The engine wrapper on a real (private) PulseAudio server instead of files: the
// call's audio, key tones and levels go through the sound server's null sink and
// source, as on a desktop. Also what a call leaves on disk and in "pjsua.log",
// and an incoming INVITE from a stranger.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QHostAddress>
#include <QUdpSocket>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>

#include "EngineHarness.h"
#include "SoundServer.h"
#include "TestFiles.h"
#include "WavFile.h"
#include "telephony/EngineLog.h"

namespace {

constexpr char kUser[] = "10001";
constexpr char kPassword[] = "Pw-7f3Kq9-secret";
constexpr char kMobileDial[] = "013812345678";

class EngineSound : public ::testing::Test {
protected:
    void SetUp() override {
        QUELMI_REQUIRE_SOUND_SERVER();
        QUELMI_REQUIRE_COMPONENT(!SipNetwork::KamailioBinary().empty(), "Kamailio");
        SipNetwork::Options options;
        options.kamailioTemplate = QUELMI_SIP_TEMPLATE;
        options.gatewayBinary = QUELMI_GATEWAY_BIN;
        options.subscribers = {{kUser, kPassword}};
        options.answerDelayMs = 200;
        network = std::make_unique<SipNetwork>(options);
        std::string error;
        ASSERT_TRUE(network->Start(&error)) << error;
        ASSERT_TRUE(client.app->PjsuaAppInit());
        ASSERT_TRUE(client.app->HasDefaultAudioDevices()) << "the engine does not see the sound server";
        ASSERT_TRUE(client.Register(*network, kUser, kPassword, "anonymous"));
    }

    void TearDown() override {
        if (SoundServer* server = SoundServer::Current()) server->StopRecording();
    }

    int CallAndWaitForAnswer() {
        EXPECT_EQ(client.app->PjsuaStartCall(kMobileDial), 0);
        const int id = client.app->CallId();
        EXPECT_TRUE(client.WaitForState(id, CallStateCode::kConfirmed));
        return id;
    }

    // What the speaker played so far (the sink's recording, still growing).
    WavFile::Samples Heard() const {
        WavFile::Samples samples;
        if (!WavFile::Read(recording, &samples)) samples.data.clear();
        return samples;
    }

    // Loudness of the last `ms` heard; -1 while the recording is shorter.
    double TailLevel(int ms) const {
        const WavFile::Samples samples = Heard();
        const size_t n = static_cast<size_t>(samples.sampleRate) * static_cast<size_t>(ms) / 1000;
        if (samples.sampleRate <= 0 || samples.data.size() < n) return -1.0;
        return WavFile::Rms(samples.data, samples.data.size() - n, samples.data.size());
    }

    // Waits (bounded) until the last `ms` heard satisfy `done`; the sound server
    // and the recorder add their own, variable, latency.
    bool WaitForTail(int ms, const std::function<bool(double)>& done) {
        return SipNetwork::Pump(
            [&] {
                const double level = TailLevel(ms);
                return level >= 0.0 && done(level);
            },
            kWaitMs);
    }

    void StartListening() {
        recording = client.Dir() + "/speaker-sink.wav";
        ASSERT_TRUE(SoundServer::Current()->StartRecording(recording));
        ASSERT_TRUE(SipNetwork::Pump([&] { return TailLevel(300) >= 0.0; }, kWaitMs))
            << "parec records nothing";
    }

    std::string recording;
    EngineHarness client{[] { return true; }, /*useFiles=*/false};
    std::unique_ptr<SipNetwork> network;
};

TEST_F(EngineSound, AnsweredCallPlaysThroughTheSoundServerAndLevelsAndMuteApply) {
    ASSERT_NO_FATAL_FAILURE(StartListening());
    EXPECT_LT(TailLevel(300), 2.0);  // silence before the call
    const int id = CallAndWaitForAnswer();
    EXPECT_FALSE(network->WaitForGatewayLine({"ANSWERED", "codec=G729/8000"}, kWaitMs).empty());

    // The network's tone reaches the sound server's sink.
    auto loud = [](double level) { return level > 1000.0; };
    auto silent = [](double level) { return level < 2.0; };
    ASSERT_TRUE(WaitForTail(500, loud)) << "the call is not heard";
    // The level as played: the loudest of a few half-second tails over 1.5 s. A gap or
    // a concealed packet on a loaded machine only ever lowers a tail.
    double full = 0.0;
    for (int i = 0; i < 6; ++i) {
        SipNetwork::Pump([] { return false; }, 250);
        full = std::max(full, TailLevel(500));
    }
    // Half the level: half the amplitude.
    client.app->PjsuaSetSpeakerLevel(0.5f);
    EXPECT_TRUE(WaitForTail(500, [&](double level) { return std::fabs(level / full - 0.5) < 0.1; }))
        << TailLevel(500) << " against " << full;
    // The speaker's and the microphone's mute: nothing heard, the call goes on.
    client.app->PjsuaSetSpeakerLevel(0.0f);
    client.app->PjsuaSetMicLevel(0.0f);
    EXPECT_TRUE(WaitForTail(500, silent)) << TailLevel(500);
    EXPECT_EQ(client.app->CallId(), id);
    // Unmuted: heard again at the full level.
    client.app->PjsuaSetSpeakerLevel(1.0f);
    client.app->PjsuaSetMicLevel(1.0f);
    EXPECT_TRUE(WaitForTail(500, [&](double level) { return std::fabs(level / full - 1.0) < 0.2; }))
        << TailLevel(500) << " against " << full;

    client.app->PjsuaHangup();
    ASSERT_TRUE(client.WaitForState(id, CallStateCode::kDisconnected));
    EXPECT_EQ(client.Status(id, CallStateCode::kDisconnected), 200);
    EXPECT_EQ(client.StatesOf(id),
              (std::vector<int>{CallStateCode::kCalling, CallStateCode::kEarly, CallStateCode::kConnecting,
                                CallStateCode::kConfirmed, CallStateCode::kDisconnected}));
    EXPECT_FALSE(network->WaitForGatewayLine({"ENDED", "answered=1"}, kWaitMs).empty());
    // After the call the sink is silent again.
    EXPECT_TRUE(WaitForTail(500, silent)) << TailLevel(500);
}

TEST_F(EngineSound, KeyTonesSoundOutsideDuringAndRightAfterCalls) {
    // Outside a call the dial pad's tone reaches the speaker.
    ASSERT_NO_FATAL_FAILURE(StartListening());
    ASSERT_TRUE(client.app->PjsuaPlayDigits("5"));
    EXPECT_TRUE(WaitForTail(100, [](double level) { return level > 100.0; })) << "no key tone heard";

    // Tones while a call opens, runs and closes, and right after its end, share
    // the sound server with the call's streams: several rounds, hang-ups at
    // different moments, and the engine goes on placing calls.
    const int hangupAfterMs[] = {0, 60, 150, 400, 1200, 30, 900, 250};
    for (int round = 0; round < static_cast<int>(std::size(hangupAfterMs)); ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(client.app->PjsuaStartCall(kMobileDial), 0);
        const int id = client.app->CallId();
        client.app->PjsuaPlayDigits("12");
        SipNetwork::Pump([] { return false; }, hangupAfterMs[round]);
        client.app->PjsuaPlayDigits("3");
        client.app->PjsuaHangup();
        client.app->PjsuaPlayDigits("4#");
        ASSERT_TRUE(client.WaitForState(id, CallStateCode::kDisconnected));
        client.app->PjsuaPlayDigits("*0");
        SipNetwork::Pump([] { return false; }, 50 * (round % 3));
    }
    const int id = CallAndWaitForAnswer();
    client.app->PjsuaHangup();
    ASSERT_TRUE(client.WaitForState(id, CallStateCode::kDisconnected));
    // And a tone after all that is still heard.
    SipNetwork::Pump([] { return false; }, 500);
    ASSERT_TRUE(client.app->PjsuaPlayDigits("9"));
    EXPECT_TRUE(WaitForTail(100, [](double level) { return level > 100.0; })) << "no key tone heard";
}

TEST_F(EngineSound, CallLeavesNoEngineDatabaseAndNoDigestResponseInTheLog) {
    const int id = CallAndWaitForAnswer();
    client.app->PjsuaHangup();
    ASSERT_TRUE(client.WaitForState(id, CallStateCode::kDisconnected));
    SipNetwork::Pump([] { return false; }, 300);
    EngineLog::Flush();

    // Nothing of the engine's own on disk: only the log and its folder.
    const QString dataDir = QString::fromStdString(client.Dir() + "/data");
    QStringList files;
    QDirIterator it(dataDir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files << QDir(dataDir).relativeFilePath(it.next());
    for (const QString& file : files)
        EXPECT_TRUE(file.startsWith(QStringLiteral("pjsua.log"))) << file.toStdString();

    // The SIP trace is kept, the digest responses and the dialled number are not.
    const std::string log = ReadFile(client.app->LogPath());
    EXPECT_NE(log.find("REGISTER sip:"), std::string::npos);
    EXPECT_NE(log.find("INVITE sip:<number>@"), std::string::npos);
    EXPECT_EQ(log.find("13812345678"), std::string::npos);
    EXPECT_NE(log.find("\nAuthorization: <masked>"), std::string::npos);
    EXPECT_NE(log.find("\nProxy-Authorization: <masked>"), std::string::npos);
    EXPECT_EQ(log.find("response=\""), std::string::npos);
    EXPECT_EQ(log.find("Authorization: Digest"), std::string::npos);
    EXPECT_EQ(log.find(kPassword), std::string::npos);
}

// A raw INVITE from a stranger, straight to the client's port.
std::string StrangerInvite(int clientPort, int myPort) {
    const std::string sdp =
        "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
        "m=audio 40000 RTP/AVP 0\r\n";
    std::ostringstream m;
    m << "INVITE sip:10001@127.0.0.1:" << clientPort << " SIP/2.0\r\n"
      << "Via: SIP/2.0/UDP 127.0.0.1:" << myPort << ";branch=z9hG4bK-stranger-1;rport\r\n"
      << "Max-Forwards: 70\r\n"
      << "From: <sip:stranger@127.0.0.1:" << myPort << ">;tag=stranger1\r\n"
      << "To: <sip:10001@127.0.0.1:" << clientPort << ">\r\n"
      << "Call-ID: stranger-call-1@127.0.0.1\r\n"
      << "CSeq: 1 INVITE\r\n"
      << "Contact: <sip:stranger@127.0.0.1:" << myPort << ">\r\n"
      << "Content-Type: application/sdp\r\n"
      << "Content-Length: " << sdp.size() << "\r\n\r\n"
      << sdp;
    return m.str();
}

// Only the SIP server talks to the engine: a stranger's INVITE is dropped unread
// and never answered (no reply to a source that may be spoofed).
TEST_F(EngineSound, StrangersInviteIsIgnoredAndTheNextCallConnects) {
    QUdpSocket stranger;
    ASSERT_TRUE(stranger.bind(QHostAddress::LocalHost, 0));
    const int port = client.app->SipPort();
    ASSERT_GT(port, 0);
    const QByteArray invite = QByteArray::fromStdString(StrangerInvite(port, stranger.localPort()));
    ASSERT_EQ(stranger.writeDatagram(invite, QHostAddress::LocalHost, static_cast<quint16>(port)),
              invite.size());
    // Given a second, the client sends it nothing.
    EXPECT_FALSE(SipNetwork::Pump([&] { return stranger.hasPendingDatagrams(); }, 1000));
    EXPECT_TRUE(client.states.empty());  // nothing of it reaches the in-call window

    // The telephone is the user's: the next outgoing call connects.
    const int id = CallAndWaitForAnswer();
    EXPECT_EQ(client.Status(id, CallStateCode::kConfirmed), 200);
    client.app->PjsuaHangup();
    ASSERT_TRUE(client.WaitForState(id, CallStateCode::kDisconnected));
}

}  // namespace
