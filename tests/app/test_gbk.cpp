/*
 * Checks conversion between UTF-8 and GBK in both directions. Characters GBK cannot hold, and
 * input that is not valid UTF-8, become '?'. Invalid GBK becomes U+FFFD.
 */
#include <gtest/gtest.h>

#include "app/Gbk.h"

namespace {

TEST(Gbk, ConvertsBothWays) {
    struct Case {
        std::string utf8;
        std::string gbk;
    } cases[] = {
        {"", ""},           {"abc 123", "abc 123"},   {"张三", "\xD5\xC5\xC8\xFD"},
        {"，", "\xA3\xAC"}, {"Tom张", "Tom\xD5\xC5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Gbk::FromUtf8(c.utf8), c.gbk) << c.utf8;
        EXPECT_EQ(Gbk::ToUtf8(c.gbk), c.utf8) << c.utf8;
    }
}

TEST(Gbk, CharactersGbkCannotHoldBecomeQuestionMarks) {
    EXPECT_EQ(Gbk::FromUtf8("李\xF0\x9F\x98\x80四"), "\xC0\xEE?\xCB\xC4");  // an emoji between two names
    EXPECT_EQ(Gbk::FromUtf8("a\xFF"
                            "b"),
              "a?b");                             // not UTF-8 at all
    EXPECT_EQ(Gbk::FromUtf8("a\xE5\xBC"), "a?");  // cut short
    // Each of the two Chinese characters takes two GBK bytes: 2 × 2 + 3 = 7.
    EXPECT_EQ(Gbk::ByteLength("张三abc"), 7u);
}

TEST(Gbk, InvalidGbkBecomesReplacementCharacters) {
    EXPECT_EQ(Gbk::ToUtf8("a\xFF"), "a\xEF\xBF\xBD");
}

}  // namespace
