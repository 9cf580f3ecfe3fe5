/*
 * Checks name and number matching for contact search and the ranking done by PinyinSearchIndex.
 * Each parameterised case builds a SearchKey from a name and matches it against a SearchQuery made
 * from the typed input and its source, text or keypad digits. It expects a match kind and, when
 * something matches, a position. MatchNumber is checked the same way against phone numbers. The
 * index test adds rows with names and numbers, then checks that Search orders hits by kind, keeps
 * the adding order for ties, reports which number matched and honours its limit, and that Clear
 * empties the index.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pinyin/PinyinSearch.h"

namespace {

using Source = SearchQuery::Source;
constexpr auto kText = Source::Text;
constexpr auto kKeypad = Source::Keypad;
constexpr auto kWhole = SearchMatch::Whole;
constexpr auto kPrefix = SearchMatch::Prefix;
constexpr auto kWordStart = SearchMatch::WordStart;
constexpr auto kInside = SearchMatch::Inside;
constexpr auto kNone = SearchMatch::None;

// One parameter row: the name, what is typed, how it was typed, and the expected kind and
// position.
struct Case {
    const char* name;
    const char* typed;
    Source source;
    SearchMatch::Kind kind;
    int position;
};

// gtest calls this overload to print a failing parameter, so a failure names the contact, the
// input and its source instead of raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name << " / \"" << c.typed << "\" " << (c.source == kText ? "text" : "keypad");
}

class NameMatch : public testing::TestWithParam<Case> {};

TEST_P(NameMatch, KindAndPosition) {
    const Case& c = GetParam();
    // Name matches report a WordStart position as a word index, so san in 张三 gives 1 and m in 李小明
    // gives 2; Whole and Prefix always sit at 0.
    const SearchMatch m = SearchKey(c.name).Match(SearchQuery(c.typed, c.source));
    EXPECT_EQ(m.kind, c.kind);
    // The kNone rows carry a placeholder position of 0, so positions are compared only when a
    // match is expected.
    if (c.kind != kNone) {
        EXPECT_EQ(m.position, c.position);
    }
}

// Initials, full pinyin and their mixtures, in either case; characters as typed.
INSTANTIATE_TEST_SUITE_P(
    Pinyin, NameMatch,
    testing::Values(Case{"张三", "zs", kText, kWhole, 0}, Case{"张三", "ZS", kText, kWhole, 0},
                    Case{"张三", "zsan", kText, kWhole, 0}, Case{"张三", "zhangs", kText, kWhole, 0},
                    Case{"张三", "ZhangSan", kText, kWhole, 0}, Case{"张三", "zhang san", kText, kWhole, 0},
                    Case{"张三", "zhs", kText, kWhole, 0}, Case{"张三", "zhang", kText, kPrefix, 0},
                    Case{"张三", "z", kText, kPrefix, 0}, Case{"张三", "san", kText, kWordStart, 1},
                    Case{"张三", "s", kText, kWordStart, 1}, Case{"张三", "ang", kText, kInside, 2},
                    Case{"张三", "张三", kText, kWhole, 0}, Case{"张三", "张s", kText, kWhole, 0},
                    Case{"张三", "张", kText, kPrefix, 0}, Case{"张三", "三", kText, kWordStart, 1},
                    Case{"张三", "sz", kText, kNone, 0}, Case{"张三", "zsa", kText, kWhole, 0},
                    Case{"张三", "zsx", kText, kNone, 0}, Case{"张三", "zhangsana", kText, kNone, 0},
                    Case{"李小明", "lxm", kText, kWhole, 0}, Case{"李小明", "lxiaom", kText, kWhole, 0},
                    Case{"李小明", "lx", kText, kPrefix, 0}, Case{"李小明", "xm", kText, kWordStart, 1},
                    Case{"李小明", "xiaoming", kText, kWordStart, 1},
                    Case{"李小明", "m", kText, kWordStart, 2}, Case{"李小明", "iao", kText, kInside, 3},
                    Case{"Quelmi客服", "qkf", kText, kWhole, 0},
                    Case{"Quelmi客服", "kefu", kText, kWordStart, 1}, Case{"王玥", "wy", kText, kWhole, 0},
                    Case{"王玥", "wangyue", kText, kWhole, 0}, Case{"王玥", "yue", kText, kWordStart, 1},
                    Case{"刘䶮", "ly", kText, kWhole, 0}));

// Surname characters under both readings; other polyphones only as they spell.
INSTANTIATE_TEST_SUITE_P(
    Polyphones, NameMatch,
    testing::Values(Case{"单田芳", "stf", kText, kWhole, 0}, Case{"单田芳", "dtf", kText, kWhole, 0},
                    Case{"单田芳", "shan", kText, kPrefix, 0}, Case{"单田芳", "dan", kText, kPrefix, 0},
                    Case{"单田芳", "dantianfang", kText, kWhole, 0},
                    Case{"曾小贤", "zeng", kText, kPrefix, 0}, Case{"曾小贤", "cxx", kText, kWhole, 0},
                    Case{"区", "ou", kText, kWhole, 0}, Case{"区", "qu", kText, kWhole, 0},
                    Case{"解放", "jief", kText, kWhole, 0}, Case{"缪", "mou", kText, kWhole, 0},
                    Case{"翟", "di", kText, kWhole, 0}, Case{"王单", "wd", kText, kWhole, 0},
                    Case{"單雄信", "dxx", kText, kWhole, 0}, Case{"單雄信", "sxx", kText, kWhole, 0},
                    Case{"银行", "yh", kText, kNone, 0}, Case{"银行", "yx", kText, kWhole, 0},
                    Case{"银行", "yinhang", kText, kNone, 0}));

// Latin words (split at blanks, punctuation and inner capitals) and digit runs.
INSTANTIATE_TEST_SUITE_P(
    LatinAndDigits, NameMatch,
    testing::Values(Case{"Tom Jones", "tj", kText, kWhole, 0}, Case{"Tom Jones", "tom", kText, kPrefix, 0},
                    Case{"Tom Jones", "jones", kText, kWordStart, 1},
                    Case{"Tom Jones", "om", kText, kInside, 1},
                    Case{"Tom Jones", "tom jones", kText, kWhole, 0},
                    Case{"TomJones", "TJ", kText, kWhole, 0}, Case{"ABC", "abc", kText, kWhole, 0},
                    Case{"ABC", "ac", kText, kNone, 0}, Case{"王2", "w2", kText, kWhole, 0},
                    Case{"王2", "2", kText, kWordStart, 1}, Case{"Amy张", "az", kText, kWhole, 0},
                    Case{"小李-公司", "xlgs", kText, kWhole, 0},
                    Case{"小李-公司", "李-公", kText, kInside, 3}));

// What is typed is text: wildcards and quotes match only themselves.
INSTANTIATE_TEST_SUITE_P(
    Literal, NameMatch,
    testing::Values(Case{"张三", "%", kText, kNone, 0}, Case{"张三", "_", kText, kNone, 0},
                    Case{"张三", "z%", kText, kNone, 0}, Case{"张三", "'", kText, kNone, 0},
                    Case{"打折50%", "%", kText, kInside, 8}, Case{"a_b", "_", kText, kInside, 1},
                    Case{"ab", "_", kText, kNone, 0}, Case{"O'Brien", "'", kText, kInside, 1},
                    Case{"O'Brien", "ob", kText, kWhole, 0}, Case{"张三", "\"", kText, kNone, 0},
                    Case{"张三", "", kText, kNone, 0}, Case{"", "z", kText, kNone, 0},
                    Case{"", "", kText, kNone, 0}));

// The keypad: 2 ABC, 3 DEF, 4 GHI, 5 JKL, 6 MNO, 7 PQRS, 8 TUV, 9 WXYZ.
INSTANTIATE_TEST_SUITE_P(
    Keypad, NameMatch,
    testing::Values(Case{"张三", "94", kKeypad, kPrefix, 0}, Case{"张三", "97", kKeypad, kWhole, 0},
                    Case{"张三", "9", kKeypad, kPrefix, 0}, Case{"张三", "94264726", kKeypad, kWhole, 0},
                    Case{"张三", "9726", kKeypad, kWhole, 0}, Case{"张三", "7", kKeypad, kWordStart, 1},
                    Case{"张三", "726", kKeypad, kWordStart, 1}, Case{"张三", "426", kKeypad, kNone, 0},
                    Case{"张三", "2", kKeypad, kNone, 0}, Case{"张三", "98", kKeypad, kNone, 0},
                    Case{"单田芳", "783", kKeypad, kWhole, 0}, Case{"单田芳", "383", kKeypad, kWhole, 0},
                    Case{"单田芳", "326", kKeypad, kPrefix, 0}, Case{"王玥", "99", kKeypad, kWhole, 0},
                    Case{"王2", "92", kKeypad, kWhole, 0}, Case{"Tom", "866", kKeypad, kWhole, 0},
                    Case{"Tom", "86", kKeypad, kWhole, 0},  // every word reached
                    Case{"Tom Jones", "86", kKeypad, kPrefix, 0}, Case{"张三", "*", kKeypad, kNone, 0},
                    Case{"张三", "", kKeypad, kNone, 0}));

// kMaxLength bounds input from either source; one character more is flagged as too long whether
// the input is text or keypad.
TEST(SearchQuery, OverLongInputMatchesNothing) {
    const std::string longest(SearchQuery::kMaxLength, 'a');
    const std::string tooLong(SearchQuery::kMaxLength + 1, 'a');
    EXPECT_FALSE(SearchQuery(longest, kText).IsTooLong());
    EXPECT_TRUE(SearchQuery(tooLong, kText).IsTooLong());
    EXPECT_TRUE(SearchQuery(tooLong, kKeypad).IsTooLong());

    std::string twentyA, fortyA;
    for (int i = 0; i < 20; ++i) twentyA += "啊";
    for (int i = 0; i < 40; ++i) fortyA += "啊";
    // Each 啊 is matched by one typed a, so twenty a's reach the whole of the twenty-character
    // name.
    EXPECT_EQ(SearchKey(twentyA).Match(SearchQuery(std::string(20, 'a'), kText)).kind, kWhole);
    // One letter more than the name holds cannot match.
    EXPECT_EQ(SearchKey(twentyA).Match(SearchQuery(std::string(21, 'a'), kText)).kind, kNone);
    // Against the forty-character name, forty letters give Prefix rather than Whole. A query of
    // kMaxLength letters gives nothing, and so does the over-long query.
    EXPECT_EQ(SearchKey(fortyA).Match(SearchQuery(std::string(40, 'a'), kText)).kind, kPrefix);
    EXPECT_EQ(SearchKey(fortyA).Match(SearchQuery(longest, kText)).kind, kNone);
    EXPECT_EQ(SearchKey(fortyA).Match(SearchQuery(tooLong, kText)).kind, kNone);
    // Against a 70-digit number, 64 typed digits still match as a prefix and 65 match nothing.
    EXPECT_EQ(MatchNumber(std::string(70, '1'), SearchQuery(std::string(65, '1'), kKeypad)).kind, kNone);
    EXPECT_EQ(MatchNumber(std::string(70, '1'), SearchQuery(std::string(64, '1'), kKeypad)).kind, kPrefix);
}

// Numbers match only as literal digit runs. Input from either source finds a prefix or an inner
// run, with the position as a digit offset: 0013 starts at offset 3 of 13800138000. Wildcards
// match nothing, and so do an empty number and empty input.
TEST(MatchNumber, DigitsTheNumberHolds) {
    struct NumberCase {
        const char* number;
        const char* typed;
        Source source;
        SearchMatch::Kind kind;
        int position;
    };
    const NumberCase cases[] = {
        {"13800138000", "13800138000", kKeypad, kWhole, 0},
        {"13800138000", "138", kKeypad, kPrefix, 0},
        {"13800138000", "0013", kKeypad, kInside, 3},
        {"13800138000", "139", kKeypad, kNone, 0},
        {"13800138000", "138", kText, kPrefix, 0},
        {"13800138000", "%", kText, kNone, 0},
        {"13800138000", "1_8", kText, kNone, 0},
        {"", "1", kKeypad, kNone, 0},
        {"13800138000", "", kKeypad, kNone, 0},
    };
    for (const NumberCase& c : cases) {
        const SearchMatch m = MatchNumber(c.number, SearchQuery(c.typed, c.source));
        EXPECT_EQ(m.kind, c.kind) << c.number << " / " << c.typed;
        if (c.kind != kNone) {
            EXPECT_EQ(m.position, c.position) << c.number << " / " << c.typed;
        }
    }
}

// Reduces hits to their ids, so a whole result order can be compared in one expectation.
std::vector<int64_t> Ids(const std::vector<PinyinSearchIndex::Hit>& hits) {
    std::vector<int64_t> ids;
    for (const auto& h : hits) ids.push_back(h.id);
    return ids;
}

// Whole-name and prefix matches first, then matches from an inner syllable, then
// matches inside; rows that match alike keep the order they were added in.
TEST(PinyinSearchIndex, RanksMatchesAndKeepsTheStoreOrderForTies) {
    PinyinSearchIndex index;
    index.Add(1, "周杰", {"13500000001"});
    index.Add(2, "李张三", {"13500000002"});
    // Contact 3 has two numbers, so a number hit must say which one matched; contact 5 has none.
    index.Add(3, "张三", {"13800138000", "02088886666"});
    index.Add(4, "李小明", {"13900000097"});
    index.Add(5, "赵四", {});
    index.Add(6, "张三丰", {"97000000000"});
    ASSERT_EQ(index.Size(), 6u);

    // For zs, 张三 and 赵四 both match Whole and keep the order they were added in, 3 before 5. 张三丰
    // matches as a Prefix, and 李张三 matches only from its second syllable.
    const auto initials = index.Search(SearchQuery("zs", kText), 10);
    EXPECT_EQ(Ids(initials), (std::vector<int64_t>{3, 5, 6, 2}));
    EXPECT_EQ(initials[0].match.kind, kWhole);
    EXPECT_EQ(initials[2].match.kind, kPrefix);
    EXPECT_EQ(initials[3].match.kind, kWordStart);
    // number is -1 when the hit came from the name rather than from a phone number.
    EXPECT_EQ(initials[0].number, -1);

    // "97": Z-S of 张三, 赵四 and 张三丰 (its number starts with 97 too), and 李小明's number.
    const auto keypad = index.Search(SearchQuery("97", kKeypad), 10);
    // 李小明 matches only through its number, 13900000097, which ends in 97. So it ranks last, as
    // Inside, with number index 0.
    EXPECT_EQ(Ids(keypad), (std::vector<int64_t>{3, 5, 6, 2, 4}));
    EXPECT_EQ(keypad[4].match.kind, kInside);
    EXPECT_EQ(keypad[4].number, 0);

    // The digits start contact 3's second number, so number is 1 and the kind is Prefix.
    const auto number = index.Search(SearchQuery("0208888", kKeypad), 10);
    ASSERT_EQ(Ids(number), (std::vector<int64_t>{3}));
    EXPECT_EQ(number[0].number, 1);
    EXPECT_EQ(number[0].match.kind, kPrefix);

    // The limit cuts the ranked list and keeps the first two hits.
    EXPECT_EQ(Ids(index.Search(SearchQuery("zs", kText), 2)), (std::vector<int64_t>{3, 5}));
    // Empty input and a bare wildcard return no hits.
    EXPECT_TRUE(index.Search(SearchQuery("", kText), 10).empty());
    EXPECT_TRUE(index.Search(SearchQuery("%", kText), 10).empty());
    // After Clear, the query that matched four rows finds nothing.
    index.Clear();
    EXPECT_TRUE(index.Search(SearchQuery("zs", kText), 10).empty());
}

}  // namespace
