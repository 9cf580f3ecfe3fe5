/*
 * Checks PinyinCompare, the byte comparison behind the PINYIN SQLite collation, and the rank
 * tables it reads. Most tests call it through Compare, which copies each text into a block of
 * exactly its size. They check ordered pairs in both directions, pairs that must compare equal,
 * malformed UTF-8 for a consistent total order, and that only the given lengths are read. RankOf
 * reads kRank directly for one ideograph, so rank order can be checked against reading order and
 * against the GetPinyin spelling of every GB2312 ideograph. The last test registers the collation
 * on a database in a temporary folder and checks an ORDER BY result.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/Gbk.h"
#include "pinyin/Pinyin.h"
#include "pinyin/PinyinTables.h"
#include "sqlite/PinyinCollation.h"

namespace {

// Compares copies of the texts held in blocks of exactly their size, so that a
// read past the end is caught.
int Compare(const std::string& a, const std::string& b) {
    // A zero-length text gets a zero-sized array, which new[] allows. No terminator is copied, so
    // PinyinCompare has to stay within the sizes it is passed.
    std::unique_ptr<char[]> exactA(new char[a.size()]), exactB(new char[b.size()]);
    std::copy(a.begin(), a.end(), exactA.get());
    std::copy(b.begin(), b.end(), exactB.get());
    return PinyinCompare(static_cast<int>(a.size()), exactA.get(), static_cast<int>(b.size()), exactB.get());
}

int Sign(int v) {
    // Reduces any result to -1, 0 or 1, so antisymmetry is checked by sign alone; for v = -7 this
    // gives 0 - 1 = -1.
    return (v > 0) - (v < 0);
}

int RankOf(const std::string& utf8) {
    // Decode one three-byte UTF-8 ideograph.
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    // Keeps the low four bits of the lead byte and six bits of each continuation byte; the bytes
    // E4 B8 80 give (4 << 12) | (0x38 << 6) | 0 = 0x4E00. The index into kRank is not checked, so
    // the input must be a three-byte sequence whose code point lies in that table's range.
    const int cp = ((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    return PinyinTables::kRank[cp - PinyinTables::kFirstIdeograph];
}

TEST(PinyinCompare, OrdersNames) {
    // Each pair sorts first before second.
    const std::pair<std::string, std::string> before[] = {
        {"李四", "王五"},
        {"王五", "张三"},
        {"张三", "赵六"},
        {"abc", "张"},
        {"Tom", "王"},
        {"abc", "阿"},
        {"Zhang", "zhang"},
        {"张", "张三"},
        {"", "a"},
        {"", "张"},
        {"二", "三"},
        {"三", "安"},
        {"二", "安"},
        {"九", "安"},
        {"一", "二"},
        {"张", "Ａ"},
        {"曾", "张"},
        {"单", "沈"},
        {"沈", "石"},
        {"王五", "王五六"},
        // Ideographs outside GB2312 sort by their reading too.
        {"张宇", "张玥"},
        {"张玥", "张泽"},
        {"李季", "李珺"},
        {"李珺", "李凯"},
        {"陈喆", "陈真"},
        {"刘亚", "刘䶮"},
        {"刘䶮", "刘洋"},
        {"马", "鿏"},
        {"鿏", "满"},
        {"單", "沈"},
        {"丹", "單"},
        {"㐀", "去"},
        {"杨彧", "杨园"},
        {"赵祎", "赵音"},
        // Below the ideographs, and above them: U+9FFF has no reading and sorts after
        // every reading, then come the code points above U+9FFF in their order.
        {"〇", "吖"},
        {"䷀", "吖"},
        {"咗", "鿿"},
        {"鿿", "가"},
        {"座", "가"},
        {"가", "Ａ"},
    };
    // Each pair is checked in both directions, so a comparison that returned the same sign either
    // way fails.
    for (const auto& [a, b] : before) {
        EXPECT_LT(Compare(a, b), 0) << a << " < " << b;
        EXPECT_GT(Compare(b, a), 0) << b << " > " << a;
    }
    // Apart from identical texts, these pairs set numerals beside characters with the same rank,
    // and that equality carries into longer texts such as 一张 and 吖张.
    const std::pair<std::string, std::string> level[] = {
        {"", ""},     {"张三", "张三"}, {"一", "吖"},     {"二", "啊"},
        {"七", "哎"}, {"Tom", "Tom"},   {"一张", "吖张"},
    };
    for (const auto& [a, b] : level) EXPECT_EQ(Compare(a, b), 0) << a << " = " << b;
}

TEST(PinyinCompare, UsesOnlyTheGivenLengths) {
    const std::string one = "张三x";
    const std::string two = "张四y";
    // Three bytes hold one ideograph each, so the differing second characters and the trailing
    // letters are never read.
    EXPECT_EQ(PinyinCompare(3, one.data(), 3, two.data()), 0);
    EXPECT_LT(PinyinCompare(6, one.data(), 6, two.data()), 0);
    // With lengths 3 and 6 the first text is a proper prefix of the second, so it sorts first.
    EXPECT_LT(PinyinCompare(3, one.data(), 6, two.data()), 0);
    // Zero lengths compare equal without the null pointers being touched.
    EXPECT_EQ(PinyinCompare(0, nullptr, 0, nullptr), 0);
}

TEST(PinyinRank, TellingRowsAndNumeralsKeepTheirOrder) {
    const char* const chain[] = {"吖", "阿", "啊", "安", "巴", "服", "客",
                                 "李", "王", "张", "赵", "周", "座", "咗"};
    for (size_t i = 1; i < std::size(chain); ++i)
        EXPECT_LT(RankOf(chain[i - 1]), RankOf(chain[i])) << chain[i - 1] << " " << chain[i];
    const char* const numerals[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九"};
    const int pinned[] = {0, 2, 3, 4, 5, 6, 7, 8, 9};
    // The numerals carry fixed ranks 0 and 2 to 9, which is why OrdersNames finds them equal to 吖,
    // 啊 and 哎.
    for (size_t i = 0; i < std::size(numerals); ++i) EXPECT_EQ(RankOf(numerals[i]), pinned[i]) << numerals[i];
    EXPECT_EQ(RankOf("吖"), 0);
    // Nothing but the numerals shares a rank.
    std::vector<int> ranks(std::begin(PinyinTables::kRank), std::end(PinyinTables::kRank));
    ranks.insert(ranks.end(), std::begin(PinyinTables::kRankExtA), std::end(PinyinTables::kRankExtA));
    std::sort(ranks.begin(), ranks.end());
    // After sorting, std::unique keeps one entry per distinct rank. Each of the nine pinned
    // numerals repeats one other rank, so exactly nine entries vanish, and any further shared rank
    // breaks the count.
    EXPECT_EQ(std::unique(ranks.begin(), ranks.end()) - ranks.begin(), static_cast<long>(ranks.size()) - 9);
}

// Sorting all GB2312 ideographs by rank puts their spellings in alphabetical order,
// so a list sorted by name reads in the order of the spellings it is searched by.
// 零, 十, 百 and 千 are checked with the rest; only the pinned numerals are left out.
TEST(PinyinRank, AgreesWithSpellingsOfAllGb2312Characters) {
    std::vector<std::pair<int, std::string>> byRank;  // rank, upper-case spelling
    int checked = 0;
    // Lead bytes 0xB0 to 0xF7 and trail bytes 0xA1 to 0xFE span the GB2312 ideograph rows and
    // columns.
    for (int b1 = 0xB0; b1 <= 0xF7; ++b1) {
        for (int b2 = 0xA1; b2 <= 0xFE; ++b2) {
            const std::string gbk = {static_cast<char>(b1), static_cast<char>(b2)};
            std::string spelled = GetPinyin(gbk);
            const std::string utf8 = Gbk::ToUtf8(gbk);
            // Skips codes with no spelling and any that do not convert to a single three-byte
            // character, because RankOf handles only that form.
            if (spelled == "?" || utf8.size() != 3) continue;
            const int rank = RankOf(utf8);
            if (rank <= 9 && std::string("一二三四五六七八九").find(utf8) != std::string::npos) continue;
            // Upper-cases lower-case letters, so Zhang becomes ZHANG and capitalisation cannot
            // sway the string comparison below.
            for (char& c : spelled) c = static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c);
            byRank.emplace_back(rank, spelled);
            ++checked;
        }
    }
    // 3755 and 3008 are the sizes of the two GB2312 levels. The nine subtracted are the numerals
    // skipped above, and the five are the further codes skipped for lacking a spelling or a
    // three-byte form.
    EXPECT_EQ(checked, 3755 + 3008 - 5 - 9);
    // Pairs sort by rank first, so the spellings are then walked in rank order; equal spellings
    // may sit side by side.
    std::sort(byRank.begin(), byRank.end());
    for (size_t i = 1; i < byRank.size(); ++i) {
        // ASSERT stops at the first out-of-order pair instead of reporting every pair after it.
        ASSERT_LE(byRank[i - 1].second, byRank[i].second)
            << "ranks " << byRank[i - 1].first << " and " << byRank[i].first;
    }
}

// Text that is not well-formed UTF-8 still compares as a consistent order.
TEST(PinyinCompare, MalformedTextOrdersConsistently) {
    std::vector<std::string> texts = {
        "",
        "\xE5",
        "\xE5\xBC",
        "\xE5\xBC\xA0",
        "\xE5\xBC\xA0\xE4",
        "\x80",
        "\xC3",
        "\xC3\xA9",
        "\xFF",
        "\xF0\x9F\x98\x80",
        "\xF0\x9F",
        "a\xE5",
        "a",
        "\xED\xB2\x80",
        "\xEF\xBC\xA1",
        "张三",
        "\xC0\x80",
        std::string("\0", 1),
    };
    for (const auto& a : texts) {
        EXPECT_EQ(Compare(a, a), 0);
        // Antisymmetry is checked across every pair, including each text against itself.
        for (const auto& b : texts) EXPECT_EQ(Sign(Compare(a, b)), -Sign(Compare(b, a)));
    }
    // std::sort assumes a strict weak order. The loop that follows confirms the result is
    // non-decreasing under Compare for every pair of positions, not only for neighbours.
    std::sort(texts.begin(), texts.end(),
              [](const std::string& a, const std::string& b) { return Compare(a, b) < 0; });
    for (size_t i = 0; i < texts.size(); ++i) {
        for (size_t j = i + 1; j < texts.size(); ++j) EXPECT_LE(Compare(texts[i], texts[j]), 0);
    }
}

// Owns a freshly created temporary directory for one test and removes it, with its contents, when
// destroyed.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quelmi-pinyin-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the buffer in place. On failure path_ stays empty, and
        // the test asserts against that.
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        // Errors are captured in ec and ignored, so a failed removal cannot throw from the
        // destructor.
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

TEST(PinyinCollation, OrdersByInDatabase) {
    TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder.Path() + "/contact.db").c_str(), &db), SQLITE_OK);
    // The collation must be registered on this connection before any statement that names COLLATE
    // PINYIN is prepared.
    ASSERT_EQ(RegisterPinyinCollation(db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "create table contact(nickName text)", nullptr, nullptr, nullptr), SQLITE_OK);
    const char* const names[] = {"赵六", "zhang", "张三", "王五", "Tom", "张", "李四", "Zhang", "ABC", "曾"};
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "insert into contact values(?)", -1, &insert, nullptr), SQLITE_OK);
    for (const char* name : names) {
        // SQLITE_STATIC suits string literals, which outlive the statement; a length of -1 reads
        // up to the terminator.
        sqlite3_bind_text(insert, 1, name, -1, SQLITE_STATIC);
        EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
        // The reset lets the same prepared insert run again for the next name.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);

    std::vector<std::string> sorted;
    sqlite3_stmt* select = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "select nickName from contact order by nickName COLLATE PINYIN", -1,
                                 &select, nullptr),
              SQLITE_OK);
    while (sqlite3_step(select) == SQLITE_ROW)
        sorted.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)));
    sqlite3_finalize(select);
    // Both statements are finalized before closing; a statement left unfinalized would make
    // sqlite3_close return SQLITE_BUSY.
    EXPECT_EQ(sqlite3_close(db), SQLITE_OK);
    // Latin names come first, with upper case before lower case. Ideographs follow by reading, and
    // a single ideograph sorts before a longer name that starts with it.
    EXPECT_EQ(sorted, (std::vector<std::string>{"ABC", "Tom", "Zhang", "zhang", "李四", "王五", "曾", "张",
                                                "张三", "赵六"}));
}

}  // namespace
