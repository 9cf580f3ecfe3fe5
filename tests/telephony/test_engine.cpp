// The engine wrapper on its own: start-up, refusals, audio devices, key tones and
// the shutdown guard. Nothing here reaches a SIP server; the only address used is
// the discard port on loopback.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "EngineHarness.h"
#include "SoundServer.h"
#include "TestFiles.h"
#include "app/ErrorLog.h"
#include "app/Gbk.h"
#include "telephony/EngineLog.h"
#include "telephony/ToneGenerator.h"

namespace {

// Gives account creation a well-formed server; no test here waits for any reply from it.
constexpr char kNowhere[] = "127.0.0.1:9";  // loopback discard port: nothing answers

// One masking row: the input text and the exact output expected.
struct MaskCase {
    const char* in;
    const char* out;
};

class LogMasking : public ::testing::TestWithParam<MaskCase> {};

TEST_P(LogMasking, HidesDigestResponsesAndKeepsTheRest) {
    EXPECT_EQ(EngineLog::MaskCredentials(GetParam().in), GetParam().out);
}

// The Authorization value, in any letter case and with CRLF or LF endings, is replaced whole. Bare
// response= values are masked whether quoted or not. A challenge without a response passes through
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    Table, LogMasking,
    ::testing::Values(MaskCase{"REGISTER sip:127.0.0.1 SIP/2.0\r\nAuthorization: Digest username=\"10001\", "
                               "realm=\"q\", nonce=\"n\", uri=\"sip:127.0.0.1\", response=\"0123abcd\"\r\n"
                               "Contact: <sip:10001@127.0.0.1>\r\n",
                               "REGISTER sip:127.0.0.1 SIP/2.0\r\nAuthorization: <masked>\r\n"
                               "Contact: <sip:10001@127.0.0.1>\r\n"},
                      MaskCase{"INVITE x SIP/2.0\nproxy-authorization: Digest response=\"ff\"\nTo: <sip:1@h>",
                               "INVITE x SIP/2.0\nproxy-authorization: <masked>\nTo: <sip:1@h>"},
                      MaskCase{"computed response=\"abcd\" for nonce n, response=ef01 done",
                               "computed response=<masked> for nonce n, response=<masked> done"},
                      MaskCase{"WWW-Authenticate: Digest realm=\"q\", nonce=\"n\"",
                               "WWW-Authenticate: Digest realm=\"q\", nonce=\"n\""},
                      MaskCase{"no secrets here", "no secrets here"}));

class NumberMasking : public ::testing::TestWithParam<MaskCase> {};

TEST_P(NumberMasking, HidesNumbersInAddressesAndKeepsTheRest) {
    EXPECT_EQ(EngineLog::MaskNumbers(GetParam().in), GetParam().out);
}

// In sip/sips addresses, in any case, everything from the colon up to @ is replaced, including
// ";user=phone". In tel addresses the number is replaced up to ";" or the end. Non-numeric users,
// a word that merely ends in "sip:", digits in a Via branch and bare digits outside an address all
// stay.
INSTANTIATE_TEST_SUITE_P(
    Table, NumberMasking,
    ::testing::Values(
        MaskCase{"INVITE sip:013812345678@127.0.0.1:5068 SIP/2.0\r\nTo: <sip:013812345678@127.0.0.1>"
                 "\r\nVia: SIP/2.0/UDP 127.0.0.1:40000;branch=z9hG4bK.123456\r\n",
                 "INVITE sip:<number>@127.0.0.1:5068 SIP/2.0\r\nTo: <sip:<number>@127.0.0.1>"
                 "\r\nVia: SIP/2.0/UDP 127.0.0.1:40000;branch=z9hG4bK.123456\r\n"},
        MaskCase{"Call to [SIPS:+8613812345678;user=phone@h] and tel:010-1234;x=1, tel:5",
                 "Call to [SIPS:<number>@h] and tel:<number>;x=1, tel:<number>"},
        MaskCase{"REGISTER sip:127.0.0.1 SIP/2.0\nContact: <sip:anonymous@127.0.0.1:5060>",
                 "REGISTER sip:127.0.0.1 SIP/2.0\nContact: <sip:anonymous@127.0.0.1:5060>"},
        MaskCase{"gossip:123@h transport sip:", "gossip:123@h transport sip:"},
        MaskCase{"no addresses 013812345678", "no addresses 013812345678"}));

// Runs `body` with the process's standard output and error going into files;
// what was written to each.
std::pair<std::string, std::string> CaptureTerminal(const std::function<void()>& body,
                                                    const std::string& dir) {
    // Flushing first keeps output that was buffered before the call out of the capture files.
    std::fflush(stdout);
    std::fflush(stderr);
    // Copies of the real descriptors 1 and 2, used to restore them after body.
    const int savedOut = dup(1), savedErr = dup(2);
    const std::string outPath = dir + "/stdout.txt", errPath = dir + "/stderr.txt";
    // Truncated, owner-only files in the caller's folder, so each capture starts empty.
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Redirecting the descriptors rather than the stdio streams also catches writes the engine
    // makes straight to fd 1 and 2.
    dup2(out, 1);
    dup2(err, 2);
    body();
    // Flushed again so that stdio buffers land in the files before the descriptors are switched
    // back.
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    // Closes the file descriptors and the saved copies; 1 and 2 already hold the restored streams.
    for (int fd : {out, err, savedOut, savedErr}) close(fd);
    // The files are read only after closing, so everything body wrote is in them.
    return {ReadFile(outPath), ReadFile(errPath)};
}

TEST(Engine, StartsWithItsLogInTheDataFolder) {
    EngineHarness client;
    // No transport exists before the engine starts.
    EXPECT_EQ(client.app->TransportId(), -1);
    // The first engine start of the process writes nothing to the terminal: every
    // engine line goes to "pjsua.log".
    bool started = false;
    // Only the start runs inside the capture; its result comes out by reference because
    // CaptureTerminal returns only the captured text.
    const auto [out, err] = CaptureTerminal([&] { started = client.app->PjsuaAppInit(); }, client.Dir());
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    ASSERT_TRUE(started);
    EXPECT_TRUE(client.app->IsRunning());
    // The start creates transport 0.
    EXPECT_EQ(client.app->TransportId(), 0);
    EXPECT_EQ(client.app->LogPath(), client.Dir() + "/data/pjsua.log");
    // The most verbose level the engine writes (its information messages) reaches the file.
    const std::string log = ReadFile(client.app->LogPath());
    // Both markers have to be present, so lines from both logging domains reach the file.
    EXPECT_NE(log.find("liblinphone-message-"), std::string::npos);
    EXPECT_NE(log.find("belle-sip-message-"), std::string::npos);
}

TEST(Engine, LogKeepsAtMostTwoBoundedParts) {
    // Parts are 4096 bytes, small enough that start-up plus one account overflows a single part.
    constexpr std::size_t kPart = 4096;
    EngineHarness client([] { return true; }, true, kPart);
    ASSERT_TRUE(client.app->PjsuaAppInit());
    // The account adds enough log lines to pass the bound and force a rotation.
    ASSERT_TRUE(client.app->PjCreateAccount("10001", "pw", kNowhere, "anonymous"));  // more lines
    client.app->PjRemoveAccount();
    const QStringList parts = QDir(QString::fromStdString(client.Dir() + "/data")).entryList({"pjsua.log*"});
    // Exactly the live file and one rotated part remain; no older part is kept.
    EXPECT_EQ(parts, (QStringList{"pjsua.log", "pjsua.log.1"}));
    for (const QString& part : parts) {
        // Every remaining part stays within the bound.
        EXPECT_LE(QFileInfo(QString::fromStdString(client.Dir() + "/data/") + part).size(),
                  static_cast<qint64>(kPart))
            << part.toStdString();
    }
}

TEST(Engine, RefusesEverythingBeforeItRuns) {
    EngineHarness client;
    // Before PjsuaAppInit a call reports kStatusNotRunning, and the other entry points return
    // false.
    EXPECT_EQ(client.app->PjsuaStartCall("013812345678"), PjsuaApp::kStatusNotRunning);
    EXPECT_FALSE(client.app->PjsuaPlayDigits("1"));
    EXPECT_FALSE(client.app->PjCreateAccount("10001", "pw", kNowhere, "anonymous"));
    EXPECT_FALSE(client.app->HasDefaultAudioDevices());
}

// One identity row; added says whether PjCreateAccount should accept it.
struct AccountCase {
    const char* user;
    const char* server;
    const char* display;
    bool added;
};

void PrintTo(const AccountCase& c, std::ostream* os) {
    *os << "user \"" << c.user << "\" server \"" << c.server << "\" display \"" << c.display << '"';
}

class AccountIdentity : public ::testing::TestWithParam<AccountCase> {};

TEST_P(AccountIdentity, AddsOnlyIdentitiesThatSayWhatTheyWereGiven) {
    const AccountCase& c = GetParam();
    EngineHarness client;
    ASSERT_TRUE(client.app->PjsuaAppInit());
    EXPECT_EQ(client.app->PjCreateAccount(c.user, "pw", c.server, c.display), c.added);
    // The given values are stored as given, whether or not the account was accepted.
    EXPECT_EQ(client.app->SipUser(), c.user);
    EXPECT_EQ(client.app->SipServer(), c.server);
    EXPECT_EQ(client.app->SipDisplay(), c.display);
    EXPECT_TRUE(client.app->IsRunning());  // a refused account leaves the engine usable
    // An account id of zero or more exists only when the account was accepted.
    EXPECT_EQ(client.app->AccId() >= 0, c.added);
    if (!c.added) {
        // A refusal leaves this exact line, with its status code, in the engine log.
        EXPECT_NE(ReadFile(client.app->LogPath())
                      .find("add account failed: the account was refused [status=171003]"),
                  std::string::npos);
        const int status = client.app->PjsuaStartCall("013812345678");  // no account, or a bad server
        EXPECT_TRUE(status == PjsuaApp::kStatusNoAccount || status == PjsuaApp::kStatusInvalidUri) << status;
        // A sound account added afterwards is taken without a restart.
        EXPECT_TRUE(client.app->PjCreateAccount("10001", "pw", kNowhere, "anonymous"));
        EXPECT_GE(client.app->AccId(), 0);
    }
}

// Users that contain @ or are empty, and servers with a space or with angle-bracket and parameter
// text, are refused. Display names with quotes, backslashes or an embedded address are accepted,
// as is an empty name.
INSTANTIATE_TEST_SUITE_P(Identities, AccountIdentity,
                         ::testing::Values(AccountCase{"10001", kNowhere, "anonymous", true},
                                           AccountCase{"10001", kNowhere, "", true},
                                           AccountCase{"10001", kNowhere, "Zhang \"Z\" \\", true},
                                           AccountCase{"10001@evil.example", kNowhere, "anonymous", false},
                                           AccountCase{"10001", "evil.example>;x=", "anonymous", false},
                                           AccountCase{"10001", kNowhere, "a\"<sip:x@evil.example>", true},
                                           AccountCase{"10001", "bad server:5068", "", false},
                                           AccountCase{"", kNowhere, "", false}));

TEST(Engine, CallsGoOnlyToTheServiceSipServer) {
    EngineHarness client;
    ASSERT_TRUE(client.app->PjsuaAppInit());
    ASSERT_TRUE(client.app->PjCreateAccount("10001", "pw", kNowhere, "anonymous"));
    // Each target has another host or port than the account's server, contains a space, or is
    // written as a full sip: address; all of them are refused as invalid.
    for (const char* text : {"sip:013812345678@203.0.113.5:5068", "013812345678@203.0.113.5", "a b",
                             "<sip:1@127.0.0.1:5068>", "sip:1@127.0.0.1"}) {
        EXPECT_EQ(client.app->PjsuaStartCall(text), PjsuaApp::kStatusInvalidUri) << text;
        EXPECT_EQ(client.app->CallId(), -1) << text;
    }
    // No call state was ever delivered, so not even a short-lived call was started.
    EXPECT_TRUE(client.states.empty());
}

TEST(Engine, NoDefaultAudioDeviceRefusesTheCall) {
    NoSoundServer none;  // a machine without sound, even while the private server runs
    // Without play and record files, the engine depends on the system's default devices.
    EngineHarness client([] { return true; }, /*useFiles=*/false);
    ASSERT_TRUE(client.app->PjsuaAppInit());
    if (client.app->HasDefaultAudioDevices())
        GTEST_SKIP() << "this machine has a default sound device; the path needs a machine without one";
    ASSERT_TRUE(client.app->PjCreateAccount("10001", "pw", kNowhere, "anonymous"));
    EXPECT_EQ(client.app->PjsuaStartCall("013812345678"), PjsuaApp::kStatusNoDefaultAudioDevice);
    EXPECT_EQ(client.app->CallId(), -1);
    // The predicate never holds, so Pump runs the full 200 ms.
    SipNetwork::Pump([] { return false; }, 200);  // a call, had one been placed, would report its state
    EXPECT_TRUE(client.states.empty());
}

TEST(Engine, LevelsAreKeptWhenNoCallRuns) {
    EngineHarness client;
    ASSERT_TRUE(client.app->PjsuaAppInit());
    // Both levels start at full, 1.0.
    EXPECT_EQ(client.app->SpeakerLevel(), 1.0f);
    EXPECT_EQ(client.app->MicLevel(), 1.0f);
    // With no call running the setters still store the level, and the failure to apply it is
    // logged.
    client.app->PjsuaSetSpeakerLevel(0.25f);
    client.app->PjsuaSetMicLevel(0.0f);
    EXPECT_EQ(client.app->SpeakerLevel(), 0.25f);
    EXPECT_EQ(client.app->MicLevel(), 0.0f);
    EXPECT_NE(ReadFile(client.app->LogPath()).find("set volume failed: no running call"), std::string::npos);
}

TEST(Engine, KeyTonePlayerIsMadeOnceAndReleased) {
    EngineHarness client;
    ASSERT_TRUE(client.app->PjsuaAppInit());
    // No tone player exists until digits are first played.
    EXPECT_EQ(client.app->ToneGen(), nullptr);
    EXPECT_TRUE(client.app->PjsuaPlayDigits("5"));
    const ToneGenerator* player = client.app->ToneGen();
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(client.app->PjsuaPlayDigits("67"));
    // The same pointer: a second request reuses the player.
    EXPECT_EQ(client.app->ToneGen(), player);
    client.app->PjsuaReleaseTones();
    EXPECT_EQ(client.app->ToneGen(), nullptr);
}

TEST(KeyTones, PlaysAtMostTheFirstSixteenDigitsInOrder) {
    std::string played;
    std::vector<int> durations;
    // The callback records each tone as it starts, together with its on-time.
    ToneGenerator tones([&](char digit, int onMs) {
        played += digit;
        durations.push_back(onMs);
    });
    tones.PlayDigits("12345678901234567890");
    // The remaining tones follow later, while Pump runs.
    EXPECT_EQ(played, "1");  // the first tone starts at once
    ASSERT_TRUE(SipNetwork::Pump([&] { return !tones.IsPlaying(); }, kWaitMs));
    // Twenty digits go in and sixteen come out; everything past the sixteenth is dropped.
    EXPECT_EQ(played, "1234567890123456");
    EXPECT_EQ(durations, std::vector<int>(16, ToneGenerator::kOnMs));

    played.clear();
    // Only 1, *, #, B and 9 are DTMF digits here; the lowercase a, the non-ASCII byte and the
    // space are dropped.
    tones.PlayDigits("1a*#\xe4 B9");  // what is no DTMF digit is skipped
    tones.PlayDigits("0");            // queued behind the first request
    ASSERT_TRUE(SipNetwork::Pump([&] { return !tones.IsPlaying(); }, kWaitMs));
    // The later request is appended after the first one's digits rather than replacing them.
    EXPECT_EQ(played, "1*#B90");
}

TEST(KeyTones, StopDropsWhatHasNotStarted) {
    std::string played;
    ToneGenerator tones([&](char digit, int) { played += digit; });
    // The first digit sounds at once, so it is already played when Stop comes.
    tones.PlayDigits("123");
    tones.Stop();
    EXPECT_FALSE(tones.IsPlaying());
    // Waits two full on-and-off periods, long enough for the second digit to have sounded had it
    // not been dropped.
    SipNetwork::Pump([] { return false; }, 2 * (ToneGenerator::kOnMs + ToneGenerator::kOffMs));
    EXPECT_EQ(played, "1");
}

TEST(Engine, DestroyFailureIsLoggedWithItsOwnRecordPerKind) {
    // A separate error log, so the destroy failures can be read back afterwards.
    QTemporaryDir dir;
    const std::string logPath = dir.path().toStdString() + "/Quelmi.log";
    ErrorLog log(logPath);
    // Installed as the process-wide instance for the block, and reset to null before log goes out
    // of scope.
    ErrorLog::SetInstance(&log);
    {
        // The window probe throws, so each destroy attempt fails and the engine keeps running.
        EngineHarness client([]() -> bool { throw std::runtime_error("no window system"); });
        ASSERT_TRUE(client.app->PjsuaAppInit());
        // Both destroy variants, false and then true, are tried.
        client.app->PjsuaAppDestroy(false);
        client.app->PjsuaAppDestroy(true);
        EXPECT_TRUE(client.app->IsRunning());
        EXPECT_FALSE(client.app->ShuttingDown());
    }
    ErrorLog::SetInstance(nullptr);
    // The log is written in GBK and converted to UTF-8 before its text is matched.
    std::istringstream records(Gbk::ToUtf8(ReadFile(logPath)));
    std::vector<std::string> lines;
    for (std::string line; std::getline(records, line);) lines.push_back(line);
    // One record per destroy call.
    ASSERT_EQ(lines.size(), 2u);
    // Takes the text after the label up to the next space.
    auto lineField = [](const std::string& record) {
        const std::string label = "行数：";
        size_t at = record.find(label) + label.size();
        return record.substr(at, record.find(' ', at) - at);
    };
    for (const std::string& record : lines) {
        EXPECT_EQ(record.rfind("文件名：PjsuaApp  行数：", 0), 0u) << record;
        // Each line still ends in \r, because getline splits only on \n.
        EXPECT_NE(record.find("  出错原因：PjsuaAppDestroy exceptional\r"), std::string::npos) << record;
    }
    // The two records differ in this field, so each destroy kind is logged from its own place.
    EXPECT_NE(lineField(lines[0]), lineField(lines[1]));
}

}  // namespace
