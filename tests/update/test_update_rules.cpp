#include <gtest/gtest.h>

#include <fstream>

#include "SignatureCheck.h"
#include "UpdateCheck.h"
#include "UpdateTestSupport.h"

namespace {

struct VersionCase {
    const char* offered;
    const char* current;
    bool newer;
};

// Versions compare as texts, byte by byte: the first differing byte decides and a
// prefix is the smaller text.
TEST(UpdateRules, VersionsCompareByteByByte) {
    const VersionCase cases[] = {
        {"1.0.0.1", "1.0.0.0", true},
        {"1.0.0.0", "1.0.0.0", false},
        {"1.0.0.0", "1.0.0.1", false},
        {"1.0.0.10", "1.0.0.9", false},
        {"1.0.0.9", "1.0.0.10", true},
        {"1.0.1", "1.0.0.9", true},
        {"1.0.0.0.1", "1.0.0.0", true},
        {"1.0.0", "1.0.0.0", false},
        {"2", "10.0.0.0", true},
        {"1.0.0.\xc3\xa9", "1.0.0.z", true},  // bytes above 0x7f sort after ASCII
        {"", "1.0.0.0", false},
    };
    for (const VersionCase& c : cases) {
        EXPECT_EQ(UpdateCheck::IsNewerVersion(c.offered, c.current), c.newer)
            << c.offered << " against " << c.current;
    }
}

TEST(UpdateRules, EvaluateGivesThePageTexts) {
    VersionInfo info{"1.0.0.2", "http://127.0.0.1/QuelmiSetup.exe", "修复了已知问题"};
    UpdateOutcome found = UpdateCheck::Evaluate(0, "", info, "1.0.0.1");
    EXPECT_EQ(found.kind, UpdateOutcome::NewVersion);
    EXPECT_EQ(found.versionText, "发现新版本：1.0.0.2");
    EXPECT_EQ(found.descriptionText, "修复了已知问题");

    UpdateOutcome current = UpdateCheck::Evaluate(0, "", info, "1.0.0.2");
    EXPECT_EQ(current.kind, UpdateOutcome::Current);
    EXPECT_EQ(current.statusText, "已经是最新版本，无需更新");

    UpdateOutcome failed = UpdateCheck::Evaluate(104, "账号或密码错误", info, "1.0.0.1");
    EXPECT_EQ(failed.kind, UpdateOutcome::Failed);
    EXPECT_EQ(failed.statusText, "账号或密码错误");
    EXPECT_EQ(UpdateCheck::Evaluate(-1, "", info, "1.0.0.1").statusText, "");
}

TEST(UpdateRules, SignatureVerifiesOnlyTheSignedBytesUnderTheRightKey) {
    TestKey key;
    TestKey other;
    const std::string data = "installer bytes\n" + std::string(5000, 'x');
    const std::string signature = key.Sign(data);
    ASSERT_EQ(signature.size(), 64u);
    std::string error;
    EXPECT_TRUE(SignatureCheck::VerifyBytes(data, signature, key.PublicHex(), &error)) << error;

    std::string tampered = data;
    tampered[100] = 'y';
    EXPECT_FALSE(SignatureCheck::VerifyBytes(tampered, signature, key.PublicHex()));
    EXPECT_FALSE(SignatureCheck::VerifyBytes(data, signature, other.PublicHex()));
    EXPECT_FALSE(SignatureCheck::VerifyBytes(data, signature.substr(0, 63), key.PublicHex()));
    EXPECT_FALSE(SignatureCheck::VerifyBytes(data, signature, ""));  // no publisher key configured
    std::string badHex = key.PublicHex();
    badHex[0] = 'g';
    EXPECT_FALSE(SignatureCheck::VerifyBytes(data, signature, badHex, &error));
    EXPECT_EQ(error, "the publisher key is not 64 hex digits");

    TempFolder folder;
    const std::string path = folder.Path() + "/setup.bin";
    std::ofstream(path, std::ios::binary) << data;
    EXPECT_TRUE(SignatureCheck::VerifyFile(path, signature, key.PublicHex()));
    EXPECT_FALSE(SignatureCheck::VerifyFile(folder.Path() + "/missing.bin", signature, key.PublicHex()));
}

}  // namespace
