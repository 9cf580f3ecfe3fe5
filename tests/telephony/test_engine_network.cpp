// The engine wrapper against the real sandbox SIP network: Kamailio with digest
// authentication and the telephone-network gateway, on loopback.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "EngineHarness.h"
#include "SipPeer.h"
#include "TestFiles.h"

namespace {

constexpr char kUser[] = "10001";
constexpr char kPassword[] = "Pw-7f3Kq9-secret";
constexpr char kMobileDial[] = "013812345678";

class EngineNetwork : public ::testing::Test {
protected:
    void SetUp() override { QUELMI_REQUIRE_COMPONENT(!SipNetwork::KamailioBinary().empty(), "Kamailio"); }

    void StartNetwork(int answerDelayMs = 200, std::vector<std::string> extraGateways = {},
                      int maxCallSeconds = 600, const std::string& reportUrl = std::string()) {
        SipNetwork::Options options;
        options.kamailioTemplate = QUELMI_SIP_TEMPLATE;
        options.gatewayBinary = QUELMI_GATEWAY_BIN;
        options.subscribers = {{kUser, kPassword}};
        options.answerDelayMs = answerDelayMs;
        options.extraGateways = std::move(extraGateways);
        options.maxCallSeconds = maxCallSeconds;
        options.reportUrl = reportUrl;
        network = std::make_unique<SipNetwork>(options);
        std::string error;
        ASSERT_TRUE(network->Start(&error)) << error;
    }

    // A registered client.
    void StartClient(const std::string& display = "anonymous") {
        ASSERT_TRUE(client.app->PjsuaAppInit());
        ASSERT_TRUE(client.Register(*network, kUser, kPassword, display));
    }

    // Places a call and waits until the gateway has answered it.
    int CallAndWaitForAnswer(const std::string& dial) {
        EXPECT_EQ(client.app->PjsuaStartCall(dial), 0);
        const int id = client.app->CallId();
        EXPECT_TRUE(client.WaitForState(id, CallStateCode::kConfirmed));
        return id;
    }

    // Seconds of 8 kHz audio a recording holds so far.
    static double RecordedSeconds(const std::string& path) {
        QFileInfo info(QString::fromStdString(path));
        return info.exists() ? (info.size() - 44) / 16000.0 : 0.0;
    }

    std::unique_ptr<SipNetwork> network;
    EngineHarness client;
};

TEST_F(EngineNetwork, RegistersWithTheRightPasswordAndNeverLogsIt) {
    ASSERT_NO_FATAL_FAILURE(StartNetwork());
    ASSERT_NO_FATAL_FAILURE(StartClient());
    EXPECT_FALSE(
        network->WaitForRegistrarLine({"REGISTER-SAVED", "user=10001", "contacts=1"}, kWaitMs).empty());
    EXPECT_EQ(ReadFile(client.app->LogPath()).find(kPassword), std::string::npos);
    EXPECT_NE(ReadFile(client.app->LogPath()).find("REGISTER sip:"), std::string::npos);
}

TEST_F(EngineNetwork, FailedRegistrationIsToldAndALaterOneMakesCallsWork) {
    ASSERT_NO_FATAL_FAILURE(StartNetwork());
    ASSERT_TRUE(client.app->PjsuaAppInit());
    std::vector<int> outcomes;
    QObject::connect(client.app.get(), &PjsuaApp::registrationState,
                     [&](int status) { outcomes.push_back(status); });
    ASSERT_TRUE(client.app->PjCreateAccount(kUser, "wrong", network->Server(), "anonymous"));
    ASSERT_TRUE(SipNetwork::Pump([&] { return !outcomes.empty(); }, kWaitMs));
    EXPECT_EQ(outcomes, std::vector<int>{401});
    EXPECT_EQ(client.app->RegistrationStatus(), 401);
    EXPECT_NE(ReadFile(client.app->LogPath()).find("registration failed"), std::string::npos);
    for (const std::string& line : network->RegistrarLines())
        EXPECT_EQ(line.find("REGISTER-SAVED user=10001"), std::string::npos) << line;

    // The account replaced with the right password, in the same engine: registered, and calls connect.
    client.app->PjRemoveAccount();
    ASSERT_TRUE(client.app->PjCreateAccount(kUser, kPassword, network->Server(), "anonymous"));
    ASSERT_TRUE(SipNetwork::Pump([&] { return outcomes.size() == 2; }, kWaitMs));
    EXPECT_EQ(outcomes.back(), 200);
    const int id = CallAndWaitForAnswer(kMobileDial);
    client.app->PjsuaHangup();
    ASSERT_TRUE(client.WaitForState(id, CallStateCode::kDisconnected));
    EXPECT_EQ(client.Status(id, CallStateCode::kDisconnected), 200);
}

TEST_F(EngineNetwork, RemovingTheAccountUnregistersAtTheRegistrar) {
    ASSERT_NO_FATAL_FAILURE(StartNetwork());
    ASSERT_NO_FATAL_FAILURE(StartClient());
    ASSERT_FALSE(
        network->WaitForRegistrarLine({"REGISTER-SAVED", "user=10001", "contacts=1"}, kWaitMs).empty());
    const int accId = client.app->AccId();
    client.app->PjRemoveAccount();
    EXPECT_FALSE(
        network->WaitForRegistrarLine({"REGISTER-SAVED", "user=10001", "contacts=0"}, kWaitMs).empty());
    EXPECT_EQ(client.app->AccId(), accId);  // the next PjCreateAccount sets it
    EXPECT_EQ(client.app->RegistrationStatus(), 0);
    // Without an account no call can be placed.
    EXPECT_EQ(client.app->PjsuaStartCall(kMobileDial), PjsuaApp::kStatusNoAccount);
}

TEST_F(EngineNetwork, AnsweredCallReportsItsStatesInOrderAndTalksG729) {
    ASSERT_NO_FATAL_FAILURE(StartNetwork());
    ASSERT_NO_FATAL_FAILURE(StartClient());
    const int id = CallAndWaitForAnswer(kMobileDial);
    EXPECT_FALSE(network->WaitForGatewayLine({"ANSWERED", "codec=G729/8000", "payload=18"}, kWaitMs).empty());
    EXPECT_EQ(client.Status(id, CallStateCode::kConfirmed), 200);

    // The offer: G729 without annex B, then PCMU, then telephone-event only.
    const std::string invite = network->WaitForRegistrarLine({"INVITE", "to=013812345678"}, kWaitMs);
    ASSERT_FALSE(invite.empty());
    const std::string sdp =
        QByteArray::fromBase64(QByteArray::fromStdString(invite.substr(invite.find("sdp=") + 4)))
            .toStdString();
    std::istringstream lines(sdp);
    std::string line, media, fmtp18, telephoneEvent;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("m=audio ", 0) == 0) media = line;
        if (line.rfind("a=fmtp:18 ", 0) == 0) fmtp18 = line;
        if (line.find("telephone-event/8000") != std::string::npos) telephoneEvent = line;
    }
    ASSERT_FALSE(telephoneEvent.empty()) << sdp;
    const std::string eventPayload = telephoneEvent.substr(9, telephoneEvent.find(' ') - 9);  // "a=rtpmap:N"
    EXPECT_EQ(media.substr(media.find("RTP/AVP ") + 8), "18 0 " + eventPayload) << sdp;
    EXPECT_EQ(fmtp18, "a=fmtp:18 annexb=no") << sdp;

    // The gateway answers "annexb=yes"; the call's encoder still sends plain G.729
    // (with annex B on, the engine's own encoder loses a packet's memory for every
    // 20 ms of silence).
    const std::string log = ReadFile(client.app->LogPath());
    EXPECT_NE(log.find("a=fmtp:18 annexb=yes"), std::string::npos);
    EXPECT_NE(log.find("ms_filter_link: QuelmiG729Enc:"), std::string::npos);
    EXPECT_EQ(log.find("VAD/DTX"), std::string::npos);

    client.app->PjsuaHangup();
    EXPECT_EQ(client.app->CallId(), -1);
    ASSERT_TRUE(client.WaitForState(id, CallStateCode::kDisconnected));
    EXPECT_EQ(client.StatesOf(id),
              (std::vector<int>{CallStateCode::kCalling, CallStateCode::kEarly, CallStateCode::kConnecting,
                                CallStateCode::kConfirmed, CallStateCode::kDisconnected}));
    EXPECT_EQ(client.Status(id, CallStateCode::kDisconnected), 200);
    EXPECT_EQ(client.Status(id, CallStateCode::kEarly), 180);
    EXPECT_FALSE(network->WaitForGatewayLine({"ENDED", "answered=1"}, kWaitMs).empty());
}

// With its timer all but stopped (a tick every 30 s while anything is under way,
// every minute otherwise), the wrapper still registers, sets a call up and ends
// it within the usual waits: every answer of the network is read as it arrives.
TEST_F(EngineNetwork, AnswersAreReadAsTheyArriveNotAtTheNextTick) {
    StartNetwork(0);
    EngineHarness slow([] { return true; }, true, PjsuaEnvironment().logRotateBytes,
                       [](PjsuaEnvironment& environment) {
                           environment.iterateIntervalMs = 30000;
                           environment.callIterateIntervalMs = 60000;
                           environment.idleIterateIntervalMs = 60000;
                       });
    ASSERT_TRUE(slow.app->PjsuaAppInit());
    ASSERT_TRUE(slow.Register(*network, kUser, kPassword, "anonymous"));
    ASSERT_EQ(slow.app->PjsuaStartCall(kMobileDial), 0);
    const int id = slow.app->CallId();
    EXPECT_GE(slow.app->IterateIntervalMs(), 30000);
    ASSERT_TRUE(slow.WaitForState(id, CallStateCode::kConfirmed));
    EXPECT_EQ(slow.StatesOf(id).front(), CallStateCode::kCalling);
    slow.app->PjsuaHangup();
    ASSERT_TRUE(slow.WaitForState(id, CallStateCode::kDisconnected));
    EXPECT_FALSE(network->WaitForGatewayLine({"RELEASED"}, kWaitMs).empty());
}

TEST_F(EngineNetwork, CallCancelledWhileRingingEndsWith487) {
    ASSERT_NO_FATAL_FAILURE(StartNetwork(/*answerDelayMs=*/600000));
    ASSERT_NO_FATAL_FAILURE(StartClient());
    ASSERT_EQ(client.app->PjsuaStartCall(kMobileDial), 0);
    const int id = client.app->CallId();
    ASSERT_TRUE(client.WaitForState(id, CallStateCode::kEarly));
    client.app->PjsuaHangup();
    ASSERT_TRUE(client.WaitForState(id, CallStateCode::kDisconnected));
    EXPECT_EQ(client.StatesOf(id), (std::vector<int>{CallStateCode::kCalling, CallStateCode::kEarly,
                                                     CallStateCode::kDisconnected}));
    EXPECT_EQ(client.Status(id, CallStateCode::kDisconnected), 487);
    EXPECT_FALSE(network->WaitForGatewayLine({"ENDED", "answered=0"}, kWaitMs).empty());
}

// The engine's log is no second call history: the numbers a user dialled are not
// in it, so clearing the history leaves none behind.
TEST_F(EngineNetwork, PlacedCallsLeaveNoNumberInTheEngineLog) {
    ASSERT_NO_FATAL_FAILURE(StartNetwork());
    ASSERT_NO_FATAL_FAILURE(StartClient());
    for (const char* dial : {kMobileDial, "013800000486"}) {
        client.app->PjsuaHangup();
        ASSERT_EQ(client.app->PjsuaStartCall(dial), 0) << dial;
        const int id = client.app->CallId();
        if (std::string(dial) == kMobileDial) {
            ASSERT_TRUE(client.WaitForState(id, CallStateCode::kConfirmed));
            client.app->PjsuaHangup();
        }
        ASSERT_TRUE(client.WaitForState(id, CallStateCode::kDisconnected)) << dial;
    }
    client.app->PjRemoveAccount();
    const std::string log = ReadFile(client.app->LogPath());
    ASSERT_NE(log.find("INVITE sip:"), std::string::npos);  // the calls are logged
    for (const char* number : {"13812345678", "13800000486"}) {
        const std::size_t at = log.find(number);
        EXPECT_EQ(at, std::string::npos)
            << number
            << " in: " << log.substr(at == std::string::npos ? 0 : at - std::min<std::size_t>(at, 200), 400);
    }
}

TEST_F(EngineNetwork, ReservedNumbersGiveTheirFailure) {
    ASSERT_NO_FATAL_FAILURE(StartNetwork());
    ASSERT_NO_FATAL_FAILURE(StartClient());
    struct Reserved {
        const char* dial;
        int status;
        const char* text;
    };
    const Reserved table[] = {{"013800000404", 404, "Not Found"},
                              {"013800000480", 480, "Temporarily Unavailable"},
                              {"013800000486", 486, "Busy Here"},
                              {"013800000500", 500, "Server Internal Error"},
                              {"013800000603", 603, "Decline"}};
    for (const Reserved& r : table) {
        client.app->PjsuaHangup();  // as the dial pad does before every call
        ASSERT_EQ(client.app->PjsuaStartCall(r.dial), 0) << r.dial;
        const int id = client.app->CallId();
        ASSERT_TRUE(client.WaitForState(id, CallStateCode::kDisconnected)) << r.dial;
        const CallInfo* end = client.Find(id, CallStateCode::kDisconnected);
        EXPECT_EQ(end->last_status, r.status) << r.dial;
        EXPECT_EQ(end->last_status_text, r.text) << r.dial;
        EXPECT_EQ(client.StatesOf(id),
                  (std::vector<int>{CallStateCode::kCalling, CallStateCode::kDisconnected}))
            << r.dial;
    }
}

TEST_F(EngineNetwork, DisplayNameFormsReachTheNetwork) {
    ASSERT_NO_FATAL_FAILURE(StartNetwork());
    ASSERT_TRUE(client.app->PjsuaAppInit());
    // The engine writes the account's address of record into From: user and host.
    const std::string uri = "sip:10001@127.0.0.1";
    struct Form {
        const char* display;
        std::string from;  // the From header up to its tag
    };
    const Form table[] = {{"anonymous", "\"anonymous\" <" + uri + ">"},
                          {"13812345678", "\"13812345678\" <" + uri + ">"},
                          {"", "<" + uri + ">"}};
    for (const Form& form : table) {
        client.app->PjRemoveAccount();
        ASSERT_TRUE(client.Register(*network, kUser, kPassword, form.display)) << form.display;
        client.app->PjsuaHangup();
        ASSERT_EQ(client.app->PjsuaStartCall(kMobileDial), 0);
        const std::string incoming = network->WaitForGatewayLine({"INCOMING", "to=013812345678"}, kWaitMs);
        ASSERT_FALSE(incoming.empty());
        const std::string from = incoming.substr(incoming.find("from=") + 5);
        EXPECT_EQ(from.substr(0, from.find(";tag=")), form.from);
    }
    // A second account added without removing the first becomes the default one.
    client.app->PjsuaHangup();
    ASSERT_TRUE(client.Register(*network, kUser, kPassword, "second"));
    ASSERT_EQ(client.app->PjsuaStartCall(kMobileDial), 0);
    const std::string incoming = network->WaitForGatewayLine({"INCOMING", "to=013812345678"}, kWaitMs);
    EXPECT_NE(incoming.find("from=\"second\" <" + uri + ">"), std::string::npos) << incoming;
}

// The linear gains the engine set on the volume stage of the send path (between
// the microphone and the encoder), call by call, as its log reports them. With
// files instead of a sound card the played file joins the send path after that
// stage, so the microphone level is checked at the stage itself.
std::vector<std::vector<double>> SendGainsPerCall(const std::string& log) {
    static const std::regex kVolumeToMixer(
        "ms_filter_link: MSVolume:(0x[0-9a-f]+),0-->MSAudioMixer:(0x[0-9a-f]+),0");
    static const std::regex kMixerToEncoder("ms_filter_link: MSAudioMixer:(0x[0-9a-f]+),0-->QuelmiG729Enc:");
    static const std::regex kGain(
        "MSVolume\\[(0x[0-9a-f]+)\\]: set gain to \\[[-0-9.]+ db\\], \\[([0-9.]+)\\] linear");
    std::vector<std::vector<double>> calls;
    std::map<std::string, std::string> mixerOf;
    std::string sendVolume;
    std::vector<std::string> pending;  // gains logged before the graph was linked
    std::istringstream lines(log);
    std::smatch m;
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_search(line, m, kVolumeToMixer)) {
            mixerOf[m[1]] = m[2];
        } else if (std::regex_search(line, m, kMixerToEncoder)) {
            for (const auto& [volume, mixer] : mixerOf) {
                if (mixer == m[1]) sendVolume = volume;
            }
            calls.emplace_back();
            for (const std::string& earlier : pending) {
                std::smatch g;
                if (std::regex_search(earlier, g, kGain) && g[1] == sendVolume)
                    calls.back().push_back(std::stod(g[2]));
            }
            pending.clear();
            mixerOf.clear();
        } else if (std::regex_search(line, m, kGain)) {
            if (!calls.empty() && m[1] == sendVolume)
                calls.back().push_back(std::stod(m[2]));
            else
                pending.push_back(line);
        }
        if (line.find("moving from state LinphoneCallEnd to LinphoneCallReleased") != std::string::npos) {
            sendVolume.clear();
            pending.clear();
        }
    }
    return calls;
}

TEST_F(EngineNetwork, LevelsSilenceScaleAndCarryOverToTheNextCall) {
    ASSERT_NO_FATAL_FAILURE(StartNetwork());
    ASSERT_NO_FATAL_FAILURE(StartClient());
    const std::string heard = client.RecordPath();  // what the speaker plays
    // Loudness of [fromS, toS) of a recording, block by block (100 ms): the median
    // block stands for the level (a gap of a few packets under load does not move
    // it), the loudest block for silence.
    auto blocks = [](const std::string& path, double fromS, double toS) {
        std::vector<double> result;
        WavFile::Samples samples;
        if (!WavFile::Read(path, &samples) || samples.sampleRate <= 0) return result;
        const size_t block = static_cast<size_t>(samples.sampleRate / 10);
        for (size_t at = static_cast<size_t>(fromS * samples.sampleRate);
             at + block <= static_cast<size_t>(toS * samples.sampleRate) && at + block <= samples.data.size();
             at += block)
            result.push_back(WavFile::Rms(samples.data, at, at + block));
        return result;
    };
    auto level = [&](double fromS, double toS) {
        std::vector<double> b = blocks(heard, fromS, toS);
        if (b.empty()) return -1.0;
        std::nth_element(b.begin(), b.begin() + b.size() / 2, b.end());
        return b[b.size() / 2];
    };
    auto loudest = [&](double fromS, double toS) {
        std::vector<double> b = blocks(heard, fromS, toS);
        return b.empty() ? -1.0 : *std::max_element(b.begin(), b.end());
    };
    auto waitForAudio = [&](double seconds) {
        return SipNetwork::Pump([&] { return RecordedSeconds(heard) >= seconds; }, kWaitMs);
    };
    // The network plays a tone at half of full scale.
    const double fullTone = 0.5 * 32767.0 / std::sqrt(2.0);

    // Call 1: levels 1.0, then 0 half-way.
    int id = CallAndWaitForAnswer(kMobileDial);
    ASSERT_TRUE(waitForAudio(2.5));
    const double cut = RecordedSeconds(heard);
    client.app->PjsuaSetSpeakerLevel(0.0f);
    client.app->PjsuaSetMicLevel(0.0f);
    EXPECT_EQ(client.app->SpeakerLevel(), 0.0f);
    EXPECT_EQ(client.app->MicLevel(), 0.0f);
    ASSERT_TRUE(waitForAudio(cut + 3.0));
    EXPECT_EQ(client.app->CallId(), id);  // the call goes on
    client.app->PjsuaHangup();
    ASSERT_TRUE(client.WaitForState(id, CallStateCode::kDisconnected));
    // 1.0 plays the tone as it came (through G.729 and a busy machine's jitter
    // buffer, so not to the sample); 0 silences it. The first half second, while
    // the jitter buffer fills on a loaded machine, does not count.
    const double loud = level(0.5, cut);
    EXPECT_GT(loud, 0.5 * fullTone);
    EXPECT_LT(loud, 1.25 * fullTone);
    EXPECT_GE(loudest(cut + 1.5, cut + 3.0), 0.0);
    EXPECT_LT(loudest(cut + 1.5, cut + 3.0), 1.0);

    // Call 2 starts with the stored levels (0), then goes to 1.0, then to 0.5.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(heard)));
    id = CallAndWaitForAnswer(kMobileDial);
    ASSERT_TRUE(waitForAudio(1.5));
    const double full = RecordedSeconds(heard);
    client.app->PjsuaSetSpeakerLevel(1.0f);
    client.app->PjsuaSetMicLevel(1.0f);
    // Each level is judged 1.5 s after it was set, over 1.5 s: on a loaded machine the
    // jitter buffer may hold the sound that was already on its way for most of a second.
    ASSERT_TRUE(waitForAudio(full + 3.0));
    const double half = RecordedSeconds(heard);
    client.app->PjsuaSetSpeakerLevel(0.5f);
    client.app->PjsuaSetMicLevel(0.5f);
    ASSERT_TRUE(waitForAudio(half + 3.0));
    client.app->PjsuaHangup();
    ASSERT_TRUE(client.WaitForState(id, CallStateCode::kDisconnected));
    EXPECT_GE(loudest(0.0, full), 0.0);
    EXPECT_LT(loudest(0.0, full), 1.0);
    const double again = level(full + 1.5, half);
    EXPECT_GT(again, 0.5 * fullTone);
    EXPECT_NEAR(level(half + 1.5, half + 3.0) / again, 0.5, 0.1);  // half the amplitude

    // The microphone stage followed the same levels: 1.0 then 0; 0 from the start, then 1.0, then 0.5.
    std::vector<std::vector<double>> send = SendGainsPerCall(ReadFile(client.app->LogPath()));
    ASSERT_EQ(send.size(), 2u);
    for (std::vector<double>& gains : send) gains.erase(std::unique(gains.begin(), gains.end()), gains.end());
    ASSERT_GE(send[0].size(), 2u);
    ASSERT_GE(send[1].size(), 3u);
    EXPECT_EQ(std::vector<double>(send[0].end() - 2, send[0].end()), (std::vector<double>{1.0, 0.0}));
    EXPECT_EQ(std::vector<double>(send[1].end() - 3, send[1].end()), (std::vector<double>{0.0, 1.0, 0.5}));
}

TEST_F(EngineNetwork, SpeakerMuteSilencesOneCallAndKeepsTheLevel) {
    ASSERT_NO_FATAL_FAILURE(StartNetwork());
    ASSERT_NO_FATAL_FAILURE(StartClient());
    const std::string heard = client.RecordPath();
    auto waitForAudio = [&](double seconds) {
        return SipNetwork::Pump([&] { return RecordedSeconds(heard) >= seconds; }, kWaitMs);
    };
    // The loudest 100 ms block of [fromS, toS) of what the speaker played.
    auto loudest = [&](double fromS, double toS) {
        WavFile::Samples samples;
        if (!WavFile::Read(heard, &samples) || samples.sampleRate <= 0) return -1.0;
        const size_t block = static_cast<size_t>(samples.sampleRate / 10);
        double result = -1.0;
        for (size_t at = static_cast<size_t>(fromS * samples.sampleRate);
             at + block <= static_cast<size_t>(toS * samples.sampleRate) && at + block <= samples.data.size();
             at += block)
            result = std::max(result, WavFile::Rms(samples.data, at, at + block));
        return result;
    };
    const double fullTone = 0.5 * 32767.0 / std::sqrt(2.0);  // the network's tone
    client.app->PjsuaSetSpeakerLevel(0.8f);

    // Call 1, muted once it talks: silent, the kept level untouched.
    int id = CallAndWaitForAnswer(kMobileDial);
    ASSERT_TRUE(waitForAudio(1.5));
    const double cut = RecordedSeconds(heard);
    client.app->PjsuaSetSpeakerMuted(true);
    EXPECT_TRUE(client.app->SpeakerMuted());
    EXPECT_FLOAT_EQ(client.app->SpeakerLevel(), 0.8f);
    ASSERT_TRUE(waitForAudio(cut + 3.0));
    client.app->PjsuaHangup();
    ASSERT_TRUE(client.WaitForState(id, CallStateCode::kDisconnected));
    EXPECT_GT(loudest(0.0, cut), 0.4 * fullTone);
    EXPECT_GE(loudest(cut + 1.5, cut + 3.0), 0.0);
    EXPECT_LT(loudest(cut + 1.5, cut + 3.0), 1.0);
    EXPECT_FALSE(client.app->SpeakerMuted());  // the mute ended with its call

    // Call 2 plays at the kept level.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(heard)));
    id = CallAndWaitForAnswer(kMobileDial);
    ASSERT_TRUE(waitForAudio(3.0));
    client.app->PjsuaHangup();
    ASSERT_TRUE(client.WaitForState(id, CallStateCode::kDisconnected));
    EXPECT_FLOAT_EQ(client.app->SpeakerLevel(), 0.8f);
    EXPECT_GT(loudest(1.5, 3.0), 0.4 * fullTone);
}

TEST_F(EngineNetwork, IncomingCallIsDeclinedAtOnceAndTheNextCallConnects) {
    ASSERT_NO_FATAL_FAILURE(StartNetwork());
    ASSERT_NO_FATAL_FAILURE(StartClient());
    network->GatewayCommand("call sip:10001@" + network->Server());
    // The caller hears busy at once; it never rings.
    ASSERT_FALSE(
        network->WaitForGatewayLine({"OUTGOING", "state=LinphoneCallError", "code=486"}, kWaitMs).empty());
    for (const std::string& line : network->GatewayLines()) {
        EXPECT_EQ(line.find("OutgoingRinging"), std::string::npos) << line;
        EXPECT_EQ(line.find("state=LinphoneCallConnected"), std::string::npos) << line;
    }
    EXPECT_TRUE(client.states.empty());  // nothing of it reaches the in-call window
    EXPECT_EQ(client.app->CallId(), -1);
    const int id = CallAndWaitForAnswer(kMobileDial);
    EXPECT_EQ(client.Status(id, CallStateCode::kConfirmed), 200);
    client.app->PjsuaHangup();
    ASSERT_TRUE(client.WaitForState(id, CallStateCode::kDisconnected));
}

// The far end asks for a transfer during an answered call: refused, and no call
// is placed that the user did not start; the first call goes on.
TEST_F(EngineNetwork, TransferAskedByTheFarEndIsRefusedAndPlacesNoCall) {
    ASSERT_NO_FATAL_FAILURE(
        StartNetwork(200, {"20001"}));  // the transfer target: another endpoint of the network
    ASSERT_NO_FATAL_FAILURE(StartClient());
    const int id = CallAndWaitForAnswer(kMobileDial);
    ASSERT_FALSE(network->WaitForGatewayLine({"ANSWERED", "id=1"}, kWaitMs).empty());
    network->GatewayCommand("transfer sip:20001@" + network->Server());
    // The far end learns of the refusal.
    EXPECT_FALSE(network->WaitForGatewayLine({"TRANSFER", "state=LinphoneCallError"}, kWaitMs).empty());
    SipNetwork::Pump([] { return false; }, 1000);
    for (const std::string& line : network->GatewayLines("20001"))
        EXPECT_EQ(line.find("INCOMING"), std::string::npos) << line;
    for (const std::string& line : network->RegistrarLines())
        EXPECT_EQ(line.find("to=20001"), std::string::npos) << line;
    // Only the user's call, still up.
    for (const CallInfo& info : client.states) EXPECT_EQ(info.id, id);
    EXPECT_EQ(client.Find(id, CallStateCode::kDisconnected), nullptr);
    EXPECT_EQ(client.app->CallId(), id);
    client.app->PjsuaHangup();
    ASSERT_TRUE(client.WaitForState(id, CallStateCode::kDisconnected));
    EXPECT_EQ(client.Status(id, CallStateCode::kDisconnected), 200);
}

// Hostile datagrams, each from a stranger straight to the client's port or as
// a message the SIP server relays from another subscriber: none ends or stalls
// the program, and after each the next call is answered.
TEST_F(EngineNetwork, HostileDatagramsLeaveTheNextCallWorking) {
    ASSERT_NO_FATAL_FAILURE(StartNetwork(0));
    ASSERT_NO_FATAL_FAILURE(StartClient());
    SipPeer sender;
    ASSERT_TRUE(sender.Ok());
    const std::string clientAt = "127.0.0.1:" + std::to_string(client.app->SipPort());
    const std::string server = network->Server();
    const std::string longText(1000, 'N');
    struct Case {
        const char* what;
        bool throughServer;  // sent to the SIP server for subscriber 10001, else to the client
        std::string bytes;
        bool refused = false;  // the client's 405 comes back through the server
    };
    std::vector<Case> cases = {
        {"MESSAGE", true, sender.Request("MESSAGE", server, "Content-Type: text/plain\r\n"), true},
        {"MESSAGE with a long display name", true,
         sender.Request("MESSAGE", server, "Content-Type: application/im-iscomposing+xml\r\n",
                        "\"" + longText + "\"")},
        {"MESSAGE with a long header line", true,
         sender.Request("MESSAGE", server, "Subject: " + std::string(5000, 's') + "\r\n")},
        {"MESSAGE", false, sender.Request("MESSAGE", clientAt, "Content-Type: text/plain\r\n")},
        {"INVITE with a long display name", false,
         sender.Request("INVITE", clientAt, "", "\"" + longText + "\"")},
        {"OPTIONS with a long Via host", false,
         sender.Request("OPTIONS", clientAt, "", "\"x\"", "", std::string(5000, 'v'))},
        {"oversized", false,
         sender.Request("OPTIONS", clientAt, "X-Pad: " + std::string(20000, 'p') + "\r\n")},
        {"REFER", false, sender.Request("REFER", clientAt, "Refer-To: <sip:13900000000@" + server + ">\r\n")},
        {"SUBSCRIBE", false, sender.Request("SUBSCRIBE", clientAt, "Event: presence\r\n")},
        {"NOTIFY", false, sender.Request("NOTIFY", clientAt, "Event: refer\r\n")},
        {"PUBLISH", false, sender.Request("PUBLISH", clientAt, "Event: presence\r\n")},
        {"INFO", false, sender.Request("INFO", clientAt)},
        {"INVITE", false, sender.Request("INVITE", clientAt)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (c.throughServer ? " through the server" : " from a stranger"));
        ASSERT_TRUE(sender.SendTo(c.throughServer ? network->Port() : client.app->SipPort(), c.bytes));
        if (c.refused) {
            // The server relays it and relays our refusal back.
            EXPECT_TRUE(
                SipNetwork::Pump([&] { return sender.Poll(), sender.Count("SIP/2.0 405") > 0; }, kWaitMs));
            sender.received.clear();
        }
        const int id = CallAndWaitForAnswer(kMobileDial);
        client.app->PjsuaHangup();
        ASSERT_TRUE(client.WaitForState(id, CallStateCode::kDisconnected));
    }
    // A flood of incoming calls from a stranger, then a call.
    for (int i = 0; i < 200; ++i) sender.SendTo(client.app->SipPort(), sender.Request("INVITE", clientAt));
    const int id = CallAndWaitForAnswer(kMobileDial);
    client.app->PjsuaHangup();
    ASSERT_TRUE(client.WaitForState(id, CallStateCode::kDisconnected));
    // The stranger never heard from the client.
    sender.Poll();
    for (const SipPeer::Datagram& d : sender.received)
        EXPECT_NE(d.fromPort, client.app->SipPort()) << d.bytes;
    EXPECT_EQ(client.app->RegistrationStatus(), 200);
}

TEST_F(EngineNetwork, NetworkHangsUpAtItsLimitAndReportsTheDuration) {
    // A stand-in for the sandbox service: one HTTP request, answered 200.
    QTcpServer service;
    ASSERT_TRUE(service.listen(QHostAddress::LocalHost, 0));
    QByteArray request;
    QObject::connect(&service, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = service.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, [&, socket] {
            request += socket->readAll();
            const int headerEnd = request.indexOf("\r\n\r\n");
            const int length =
                request.mid(request.indexOf("Content-Length: ") + 16).split('\r').front().toInt();
            if (headerEnd >= 0 && request.size() >= headerEnd + 4 + length) {
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
            }
        });
    });
    ASSERT_NO_FATAL_FAILURE(
        StartNetwork(200, {}, /*maxCallSeconds=*/1,
                     "http://127.0.0.1:" + std::to_string(service.serverPort()) + "/sandbox/calls"));
    ASSERT_NO_FATAL_FAILURE(StartClient());
    const int id = CallAndWaitForAnswer(kMobileDial);
    EXPECT_FALSE(network->WaitForGatewayLine({"LIMIT", "id=1"}, kWaitMs).empty());
    ASSERT_TRUE(client.WaitForState(id, CallStateCode::kDisconnected));
    EXPECT_EQ(client.Status(id, CallStateCode::kDisconnected), 200);
    EXPECT_FALSE(
        network->WaitForGatewayLine({"REPORT sent http=200", "caller=10001", "callee=013812345678"}, kWaitMs)
            .empty());

    ASSERT_TRUE(request.startsWith("POST /sandbox/calls HTTP/1.1\r\n")) << request.toStdString();
    const QJsonObject body = QJsonDocument::fromJson(request.mid(request.indexOf("\r\n\r\n") + 4)).object();
    EXPECT_EQ(body["caller"].toString(), "10001");
    EXPECT_EQ(body["callee"].toString(), "013812345678");
    EXPECT_FALSE(body["callId"].toString().isEmpty());
    EXPECT_GE(body["durationMs"].toInteger(), 1000);
    EXPECT_EQ(body["seconds"].toInteger(), (body["durationMs"].toInteger() + 999) / 1000);
}

TEST_F(EngineNetwork, DestroyWithoutMainWindowChangesNothing) {
    bool mainWindow = true;
    EngineHarness harness([&] { return mainWindow; });
    ASSERT_NO_FATAL_FAILURE(StartNetwork());
    ASSERT_TRUE(harness.app->PjsuaAppInit());
    ASSERT_TRUE(harness.Register(*network, kUser, kPassword, "anonymous"));
    ASSERT_EQ(harness.app->PjsuaStartCall(kMobileDial), 0);
    const int id = harness.app->CallId();
    ASSERT_TRUE(harness.WaitForState(id, CallStateCode::kConfirmed));

    mainWindow = false;
    harness.app->PjsuaAppDestroy(true);
    harness.app->PjsuaAppDestroy(false);
    EXPECT_TRUE(harness.app->IsRunning());
    EXPECT_FALSE(harness.app->ShuttingDown());
    EXPECT_EQ(harness.app->CallId(), id);
    EXPECT_EQ(harness.app->RegistrationStatus(), 200);
    // The call is still up: hanging it up now is seen by the network.
    harness.app->PjsuaHangup();
    EXPECT_FALSE(network->WaitForGatewayLine({"ENDED", "answered=1"}, kWaitMs).empty());
    EXPECT_TRUE(harness.WaitForState(id, CallStateCode::kDisconnected));
}

TEST_F(EngineNetwork, DestroyAtLogoutHangsUpUnregistersAndDeliversNothingMore) {
    ASSERT_NO_FATAL_FAILURE(StartNetwork());
    ASSERT_NO_FATAL_FAILURE(StartClient());
    const int id = CallAndWaitForAnswer(kMobileDial);
    ASSERT_FALSE(
        network->WaitForRegistrarLine({"REGISTER-SAVED", "user=10001", "contacts=1"}, kWaitMs).empty());
    client.app->PjsuaAppDestroy(false);
    EXPECT_TRUE(client.app->ShuttingDown());
    EXPECT_TRUE(client.app->IsRunning());  // the engine stays at logout
    EXPECT_FALSE(network->WaitForGatewayLine({"ENDED", "answered=1"}, kWaitMs).empty());
    EXPECT_FALSE(
        network->WaitForRegistrarLine({"REGISTER-SAVED", "user=10001", "contacts=0"}, kWaitMs).empty());
    SipNetwork::Pump([] { return false; }, 300);  // late engine events would arrive meanwhile
    EXPECT_EQ(client.Find(id, CallStateCode::kDisconnected), nullptr);
    client.app->PjsuaAppDestroy(true);
    EXPECT_FALSE(client.app->IsRunning());
    EXPECT_EQ(client.app->PjsuaStartCall(kMobileDial), PjsuaApp::kStatusNotRunning);
}

}  // namespace
