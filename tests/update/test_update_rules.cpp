/*
 * Tests the update rules as the client sees them: how version texts compare, how a check result
 * becomes the page's texts, how a detached signature is verified against a hex publisher key, and
 * how a signed manifest ties one offered version to one installer file. TestKey, SignedManifest
 * and TempFolder supply keys, signed manifest texts and a scratch folder. The manifest cases list
 * one way to fail each, and every rejection must report its exact reason text.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "UpdateTestSupport.h"
#include "service/SignatureCheck.h"
#include "service/UpdateCheck.h"
#include "service/UpdateManifest.h"

namespace {

// One row: whether IsNewerVersion should call `offered` newer than `current`.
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
    // The streamed pair names the failing row, since the loop otherwise hides which case broke.
    for (const VersionCase& c : cases) {
        EXPECT_EQ(UpdateCheck::IsNewerVersion(c.offered, c.current), c.newer)
            << c.offered << " against " << c.current;
    }
}

TEST(UpdateRules, EvaluateGivesThePageTexts) {
    VersionInfo info{"1.0.0.2", "http://127.0.0.1/QuelmiSetup.exe", "修复了已知问题"};
    // Result code 0 with no message means the check succeeded, so the offered version is compared
    // with the running one and the version and description texts are filled.
    UpdateOutcome found = UpdateCheck::Evaluate(0, "", info, "1.0.0.1");
    EXPECT_EQ(found.kind, UpdateOutcome::NewVersion);
    EXPECT_EQ(found.versionText, "发现新版本：1.0.0.2");
    EXPECT_EQ(found.descriptionText, "修复了已知问题");

    // An equal version is not newer, so the outcome is Current, not NewVersion.
    UpdateOutcome current = UpdateCheck::Evaluate(0, "", info, "1.0.0.2");
    EXPECT_EQ(current.kind, UpdateOutcome::Current);
    EXPECT_EQ(current.statusText, "已经是最新版本，无需更新");

    // A non-zero code makes the outcome Failed whatever the versions, and the given message
    // becomes the status text as it stands.
    UpdateOutcome failed = UpdateCheck::Evaluate(104, "账号或密码错误", info, "1.0.0.1");
    EXPECT_EQ(failed.kind, UpdateOutcome::Failed);
    EXPECT_EQ(failed.statusText, "账号或密码错误");
    // With code -1 and an empty message the status stays empty: no text of its own replaces the
    // message.
    EXPECT_EQ(UpdateCheck::Evaluate(-1, "", info, "1.0.0.1").statusText, "");
}

TEST(UpdateRules, SignatureVerifiesOnlyTheSignedBytesUnderTheRightKey) {
    TestKey key;
    TestKey other;
    const std::string data = "installer bytes\n" + std::string(5000, 'x');
    const std::string signature = key.Sign(data);
    // The signature is 64 raw bytes, not hex text.
    ASSERT_EQ(signature.size(), 64u);
    std::string error;
    EXPECT_TRUE(SignatureCheck::VerifyBytes(data, signature, key.PublicHex(), &error)) << error;

    std::string tampered = data;
    // Byte 100 lies in the run of 'x' after the 16-byte first line, so only content changes, not
    // length.
    tampered[100] = 'y';
    EXPECT_FALSE(SignatureCheck::VerifyBytes(tampered, signature, key.PublicHex()));
    EXPECT_FALSE(SignatureCheck::VerifyBytes(data, signature, other.PublicHex()));
    // One byte short: a signature of the wrong length is refused.
    EXPECT_FALSE(SignatureCheck::VerifyBytes(data, signature.substr(0, 63), key.PublicHex()));
    EXPECT_FALSE(SignatureCheck::VerifyBytes(data, signature, ""));  // no publisher key configured
    std::string badHex = key.PublicHex();
    // 'g' is not a hex digit, so the key fails its format check before any verification, and the
    // error text says so.
    badHex[0] = 'g';
    EXPECT_FALSE(SignatureCheck::VerifyBytes(data, signature, badHex, &error));
    EXPECT_EQ(error, "the publisher key is not 64 hex digits");
}

// The manifest binds the offered version to one file: the installer opens only when
// the publisher signed this version for these bytes and the version is newer than
// the program's own (by the update check's rule, so ".10" is not newer than ".9").
TEST(UpdateRules, ManifestAcceptsOnlyTheSignedNewerVersionOfTheseBytes) {
    TestKey key;
    TestKey other;
    const std::string file = "installer 1.0.0.2\n" + std::string(4000, 'i');
    const std::string older = "installer 1.0.0.0\n" + std::string(3000, 'o');
    std::string flipped = file;
    // Flipping the low bit of byte 2000 keeps the size, so only the hash comparison can catch it.
    flipped[2000] ^= 1;
    std::string edited = SignedManifest(key, "1.0.0.0", file);
    edited.replace(edited.find("1.0.0.0"), 7, "1.0.0.2");  // the signed version changed afterwards
    struct Case {
        const char* name;
        std::string manifest;
        std::string bytes;
        const char* offered;
        const char* running;
        const char* reason;  // nullptr: accepted
    };
    const Case cases[] = {
        {"good update", SignedManifest(key, "1.0.0.2", file), file, "1.0.0.2", "1.0.0.1", nullptr},
        {"older release offered as newer", SignedManifest(key, "1.0.0.0", older), older, "1.0.0.2", "1.0.0.1",
         "the signed version 1.0.0.0 is not the offered version 1.0.0.2"},
        {"older release offered as itself", SignedManifest(key, "1.0.0.0", older), older, "1.0.0.0",
         "1.0.0.1", "the signed version 1.0.0.0 is not newer than the running version 1.0.0.1"},
        {"the running version again", SignedManifest(key, "1.0.0.1", file), file, "1.0.0.1", "1.0.0.1",
         "the signed version 1.0.0.1 is not newer than the running version 1.0.0.1"},
        {"two-digit last part", SignedManifest(key, "1.0.0.10", file), file, "1.0.0.10", "1.0.0.9",
         "the signed version 1.0.0.10 is not newer than the running version 1.0.0.9"},
        {"signed version edited", edited, file, "1.0.0.2", "1.0.0.1",
         "the signature does not match the publisher key"},
        {"another key", SignedManifest(other, "1.0.0.2", file), file, "1.0.0.2", "1.0.0.1",
         "the signature does not match the publisher key"},
        {"one bit of the file changed", SignedManifest(key, "1.0.0.2", file), flipped, "1.0.0.2", "1.0.0.1",
         "the file's SHA-256 does not match the manifest"},
        {"file cut short", SignedManifest(key, "1.0.0.2", file), file.substr(0, 4000), "1.0.0.2", "1.0.0.1",
         "the file has 4000 bytes, the manifest says 4018"},
        {"file signed alone, as before manifests", key.Sign(file), file, "1.0.0.2", "1.0.0.1",
         "the manifest does not start with its header line"},
    };
    // One path is reused; each case truncates and rewrites it.
    TempFolder folder;
    const std::string path = folder.Path() + "/setup.bin";
    for (const Case& c : cases) {
        // The temporary stream is closed at the end of the statement, so the bytes are on disk
        // before CheckInstaller reads them.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        const UpdateManifest::Expectation expected{key.PublicHex(), c.offered, c.running};
        std::string reason;
        // Acceptance must match exactly the cases with no reason; a wrongly accepted case prints
        // its name.
        EXPECT_EQ(UpdateManifest::CheckInstaller(c.manifest, path, expected, &reason), c.reason == nullptr)
            << c.name << ": " << reason;
        if (c.reason != nullptr) {
            EXPECT_EQ(reason, c.reason) << c.name;
        }
    }
    std::string reason;
    // The path "none" is never written, so the file read itself fails.
    EXPECT_FALSE(UpdateManifest::CheckInstaller(SignedManifest(key, "1.0.0.2", file), folder.Path() + "/none",
                                                {key.PublicHex(), "1.0.0.2", "1.0.0.1"}, &reason));
    EXPECT_EQ(reason, "the file cannot be read");
}

// Only the exact documented form parses; the client's own writer produces it.
TEST(UpdateRules, ManifestParsesOnlyItsExactForm) {
    TestKey key;
    const std::string good = SignedManifest(key, "1.0.0.2", "abc");
    UpdateManifest::Manifest manifest;
    std::string signedText, signature;
    // A null error pointer is allowed; Parse fills the fields, the signed text and the signature.
    ASSERT_TRUE(UpdateManifest::Parse(good, &manifest, &signedText, &signature, nullptr));
    EXPECT_EQ(manifest.version, "1.0.0.2");
    EXPECT_EQ(manifest.size, 3u);
    EXPECT_EQ(manifest.sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The signed text is everything before the signature line, so every field line is covered by
    // the signature.
    EXPECT_EQ(signedText, good.substr(0, good.find("signature: ")));
    EXPECT_EQ(signature, key.Sign(signedText));
    // Writing the parsed manifest back gives the same text byte for byte.
    EXPECT_EQ(UpdateManifest::FileText(manifest, signature), good);

    // Replaces only the first occurrence of `from`, so each mutation touches one line.
    auto with = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // Each entry breaks one rule: LF line ends, nothing after the signature line, fixed line
    // order, header "Manifest: 1", a version of 1 to 64 characters without spaces, a decimal size
    // with no sign, leading zero or overflow, and a lower-case 64-digit hash.
    const std::pair<const char*, std::string> malformed[] = {
        {"CRLF lines", with("\nversion", "\r\nversion")},
        {"text after the signature", good + "x"},
        {"an extra line", good + "note: x\n"},
        {"no final LF", good.substr(0, good.size() - 1)},
        {"other header", with("Manifest: 1", "Manifest: 2")},
        {"empty version", with("version: 1.0.0.2", "version: ")},
        {"space in the version", with("version: 1.0.0.2", "version: 1.0 0.2")},
        {"version of 65 characters", with("version: 1.0.0.2", "version: " + std::string(65, '1'))},
        {"leading zero in the size", with("size: 3", "size: 03")},
        {"sign in the size", with("size: 3", "size: +3")},
        {"huge size", with("size: 3", "size: 99999999999999999999")},
        {"upper-case hash", with("sha256: ba78", "sha256: BA78")},
        {"short hash", with("sha256: ba78", "sha256: b78")},
        {"lines swapped", with("version: 1.0.0.2\nsize: 3\n", "size: 3\nversion: 1.0.0.2\n")},
        {"short signature", good.substr(0, good.size() - 3) + "\n"},
        {"empty", ""},
    };
    // Every malformed text must fail and also give a non-empty reason.
    for (const auto& [name, text] : malformed) {
        std::string error;
        EXPECT_FALSE(UpdateManifest::Parse(text, &manifest, &signedText, &signature, &error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
}

}  // namespace
