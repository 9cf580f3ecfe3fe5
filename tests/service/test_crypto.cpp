// MD5, RC4, the request signature and query encoding.
#include <gtest/gtest.h>

#include "app/AppConfig.h"
#include "service/Md5Hex.h"
#include "service/Rc4Hex.h"
#include "service/UrlQuery.h"

namespace {

// The case with an embedded NUL, built with an explicit length, shows that the whole string is
// hashed rather than stopping at the first NUL.
TEST(Md5Hex, KnownDigests) {
    struct Case {
        std::string input;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},  // zero bytes, not a terminator
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {std::string("a\0b", 3), "70350f6027bce3713f6b76473084309b"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    };
    for (const Case& c : cases) EXPECT_EQ(Md5Hex(c.input), c.digest) << c.input;
}

TEST(Md5Hex, SignatureCoversValueThenKeyOnly) {
    const std::string key = "Quelmi-test-key17";
    const std::string mobile = "13800138000";
    std::string sign = SignValue(mobile, key);
    // MD5 of "13800138000Quelmi-test-key17", worked out apart from the code.
    EXPECT_EQ(sign, "c9e83b173d3efe567f9bddc41291bbb3");
    std::string otherKey = key;
    // Index 16 is the key's last character, '7', so it becomes 'x'; the changed key must change
    // the signature.
    otherKey[16] = otherKey[16] == 'x' ? 'y' : 'x';
    EXPECT_NE(SignValue(mobile, otherKey), sign);
}

// Output is upper-case hex, and empty text gives empty hex.
TEST(Rc4Hex, KnownCiphertexts) {
    struct Case {
        const char* key;
        const char* text;
        const char* hex;
    } cases[] = {
        {"Key", "Plaintext", "BBF316E8D940AF0AD3"},
        {"Wiki", "pedia", "1021BF0420"},
        {"Secret", "Attack at dawn", "459448701A190F4FA514250A38D4"},
        {"Key", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Rc4Hex(c.key, c.text), c.hex) << c.text;
}

TEST(Rc4Hex, PasswordUnderBothKeys) {
    const AppConfig& config = AppConfig::Get();
    ASSERT_EQ(config.signupKey.size(), 16u);
    std::string signup = Rc4Hex(config.signupKey, "abc123");
    std::string change = Rc4Hex(config.signKey, "abc123");
    // Six bytes of password become twelve hex digits.
    EXPECT_EQ(signup.size(), 12u);
    EXPECT_EQ(signup.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_NE(signup, change);
    std::string bytes;
    ASSERT_TRUE(HexToBytes(signup, &bytes));
    // RC4 is its own inverse, so reapplying the same key to the decoded bytes restores the
    // plaintext.
    EXPECT_EQ(Rc4Apply(config.signupKey, bytes), "abc123");
    // HexToBytes rejects an odd digit count and any non-hex character.
    EXPECT_FALSE(HexToBytes("ABC", &bytes));
    EXPECT_FALSE(HexToBytes("zz", &bytes));
}

TEST(UrlQuery, EncodesValuesInOrder) {
    UrlQuery q;
    q.Add("number", "13800138000").Add("v", "1.0.0.0").Add("location", "").Add("x", "a&b=c d/%");
    // Pairs keep the order they were added in, and an empty value still writes its name. A space
    // becomes %20, and &, =, / and % are all escaped.
    EXPECT_EQ(q.Text(), "number=13800138000&v=1.0.0.0&location=&x=a%26b%3Dc%20d%2F%25");
    EXPECT_EQ(PercentEncode("中"), "%E4%B8%AD");
}

}  // namespace
