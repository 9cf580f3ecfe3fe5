#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "app/Gbk.h"
#include "pinyin/Pinyin.h"
#include "pinyin/PinyinTables.h"

namespace {

// The two GBK bytes of a GB2312 row-column code.
std::string Bytes(int code) {
    return {static_cast<char>(code / 100 + 0xA0), static_cast<char>(code % 100 + 0xA0)};
}

std::string Capitalised(const std::string& upper) {
    std::string s = upper;
    for (size_t i = 1; i < s.size(); ++i) s[i] = static_cast<char>(s[i] - 'A' + 'a');
    return s;
}

TEST(PinyinLevel1, ListIsOrderedAndCoversLevelOne) {
    using namespace PinyinTables;
    ASSERT_EQ(kLevel1Count, 395);
    EXPECT_EQ(kLevel1[0].firstCode, 1601);
    EXPECT_STREQ(kSyllables[kLevel1[0].syllable], "A");
    EXPECT_STREQ(kSyllables[kLevel1[kLevel1Count - 1].syllable], "ZUO");
    for (int i = 0; i < kLevel1Count; ++i) {
        const int column = kLevel1[i].firstCode % 100;
        EXPECT_TRUE(column >= 1 && column <= 94) << kLevel1[i].firstCode;
        if (i == 0) continue;
        EXPECT_GT(kLevel1[i].firstCode, kLevel1[i - 1].firstCode) << i;
        EXPECT_GT(std::string(kSyllables[kLevel1[i].syllable]), kSyllables[kLevel1[i - 1].syllable]) << i;
    }
}

TEST(PinyinLevel1, EveryRangeStartsAndEndsAtItsBoundaries) {
    // Readings written down independently of the tables (see the file's header).
    std::ifstream file(QUELMI_LEVEL1_BOUNDARIES);
    ASSERT_TRUE(file.is_open()) << QUELMI_LEVEL1_BOUNDARIES;
    std::string line;
    int checked = 0;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        int code = 0;
        std::string character;
        std::string reading;
        ASSERT_TRUE(fields >> code >> character >> reading) << line;
        EXPECT_EQ(Gbk::FromUtf8(character), Bytes(code)) << line;
        EXPECT_EQ(GetPinyin(Bytes(code)), reading) << line;
        ++checked;
    }
    EXPECT_EQ(checked, 760);
    EXPECT_EQ(GetPinyin(Bytes(5589)), "Zuo");
    EXPECT_EQ(GetPinyin(Bytes(5590)), "?");
    EXPECT_EQ(GetPinyin(Bytes(1594)), "?");
}

TEST(PinyinLevel1, RangesContinueAcrossRowEnds) {
    struct Case {
        int code;
        const char* spelled;
    };
    const Case cases[] = {
        {5337, "Zhang"}, {4093, "San"}, {1787, "Bin"}, {1788, "Bing"}, {1794, "Bing"}, {1801, "Bing"},
        {1802, "Bing"},  {1803, "Bo"},  {2084, "Dai"}, {2094, "Dai"},  {2101, "Dai"},  {2102, "Dan"},
    };
    for (const Case& c : cases) EXPECT_EQ(GetPinyin(Bytes(c.code)), c.spelled) << c.code;
    EXPECT_EQ(Gbk::FromUtf8("张"), Bytes(5337));
    EXPECT_EQ(Gbk::FromUtf8("三"), Bytes(4093));
    EXPECT_EQ(Gbk::FromUtf8("，"), Bytes(312));
}

TEST(PinyinLevel2, KnownCharactersSpellTheirSyllable) {
    struct Case {
        int code;
        const char* utf8;
        const char* spelled;
    };
    const Case cases[] = {
        {5601, "亍", "Chu"},  {5603, "兀", "Wu"}, {5604, "丐", "Gai"},
        {5605, "廿", "Nian"}, {5606, "卅", "Sa"}, {6246, "尬", "Ga"},
        {7684, "祠", "Ci"},   {6744, "闾", "Lu"}, {7847, "钕", "Nu"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Gbk::FromUtf8(c.utf8), Bytes(c.code)) << c.utf8;
        EXPECT_EQ(GetPinyin(Bytes(c.code)), c.spelled) << c.utf8;
    }
}

TEST(PinyinLevel2, OnlyTheRadicalFormsLackASyllable) {
    std::set<std::string> missing;
    std::set<std::string> level1;
    for (const auto& e : PinyinTables::kLevel1)
        level1.insert(Capitalised(PinyinTables::kSyllables[e.syllable]));
    std::set<std::string> extra;
    for (int code = 5601; code <= 8794; ++code) {
        if (code % 100 < 1 || code % 100 > 94) continue;
        const std::string spelled = GetPinyin(Bytes(code));
        if (spelled == "?")
            missing.insert(Gbk::ToUtf8(Bytes(code)));
        else if (!level1.count(spelled))
            extra.insert(spelled);
    }
    EXPECT_EQ(missing, (std::set<std::string>{"丨", "丿", "丶", "亻", "冫"}));
    // Syllables level 1 lacks: CEN, DIA, M, N and NOU, and EI (诶).
    EXPECT_EQ(extra, (std::set<std::string>{"Cen", "Dia", "Ei", "M", "N", "Nou"}));
}

TEST(PinyinSpellName, Names) {
    struct Case {
        const char* name;
        const char* spelled;
    };
    const Case cases[] = {
        {"", ""},
        {"张三", "ZhangSan"},
        {"李小明", "LiXiaoMing"},
        {"客服", "KeFu"},
        {"Tom张", "TomZhang"},
        {"王2", "Wang2"},
        {"ABC", "ABC"},
        {"a b-c.", "a b-c."},
        {"张，三", "Zhang?San"},
        {"Ａ", "?"},
        {"丨", "?"},
        {"吕驴女略", "LuLuNuLue"},
        {"张😀三", "Zhang?San"},
        // Ideographs outside GB2312 spell too.
        {"張三", "ZhangSan"},
        {"丂", "Kao"},
        {"王玥", "WangYue"},
        {"李珺", "LiJun"},
        {"张堃", "ZhangKun"},
        {"陈喆", "ChenZhe"},
        {"刘赟", "LiuYun"},
        {"杨彧", "YangYu"},
        {"赵祎", "ZhaoYi"},
        {"刘䶮", "LiuYan"},  // Extension A
        {"㐀", "Qiu"},       // U+3400, the first of Extension A
        {"龥", "Yu"},        // U+9FA5
        {"鿏", "Mai"},      // U+9FCF, beyond U+9FA5
        {"鿿", "?"},        // U+9FFF: no reading known
        {"€", "?"},
        {"가", "?"},
        // Not well-formed UTF-8: a "?" per byte.
        {"\xC0\x80", "??"},
        {"a\xE5\xBC", "a??"},
        // Surnames read as surnames.
        {"曾", "Zeng"},
        {"单田芳", "ShanTianFang"},
        {"解", "Xie"},
        {"仇", "Qiu"},
        {"区", "Ou"},
        {"朴", "Piao"},
        {"查", "Zha"},
        {"翟", "Zhai"},
        {"覃", "Qin"},
        {"缪", "Miao"},
        {"召", "Shao"},
        {"單雄信", "ShanXiongXin"},  // traditional forms too
        {"區", "Ou"},
        {"繆", "Miao"},
        // Level-2 readings beyond the transliterator's.
        {"吖", "A"},
        {"嗲", "Dia"},
        {"呒", "M"},
        {"嗯", "N"},
        {"岑", "Cen"},
        {"耨", "Nou"},
    };
    for (const Case& c : cases) EXPECT_EQ(SpellName(c.name), c.spelled) << c.name;
}

// contact.db files hold these spellings: a GB2312 name must spell exactly as it was
// stored, so that existing files stay valid.
TEST(PinyinSpellName, Gb2312NamesKeepTheirStoredSpelling) {
    struct Case {
        const char* name;
        const char* stored;
    };
    const Case cases[] = {
        {"Quelmi客服", "QuelmiKeFu"},
        {"王小二", "WangXiaoEr"},
        {"欧阳娜娜", "OuYangNaNa"},
        {"诸葛亮", "ZhuGeLiang"},
        {"司马懿", "SiMaYi"},
        {"曾国藩", "ZengGuoFan"},
        {"单雄信", "ShanXiongXin"},
        {"翟天临", "ZhaiTianLin"},
        {"一二三四五六七八九十", "YiErSanSiWuLiuQiBaJiuShi"},
        {"妈妈 138", "MaMa 138"},
        {"老张(公司)", "LaoZhang(GongSi)"},
        {"张三，李四", "ZhangSan?LiSi"},
        {"岑参", "CenCan"},
        {"绿", "Lu"},
        {"亻", "?"},
        {"邬", "Wu"},
        {"郄", "Qie"},
    };
    for (const Case& c : cases) EXPECT_EQ(SpellName(c.name), c.stored) << c.name;
}

// The two ways a GB2312 character is spelled agree everywhere: from its GBK bytes
// through the level tables, and from its code point through the rank tables.
TEST(PinyinSpellName, AgreesWithGetPinyinOnEveryGb2312Character) {
    int compared = 0;
    for (int row = 1; row <= 87; ++row) {
        for (int column = 1; column <= 94; ++column) {
            const std::string gbk = Bytes(row * 100 + column);
            const std::string utf8 = Gbk::ToUtf8(gbk);
            if (utf8.find("\xEF\xBF\xBD") != std::string::npos) continue;  // no character there
            EXPECT_EQ(SpellName(utf8), GetPinyin(gbk)) << utf8 << " " << row * 100 + column;
            ++compared;
        }
    }
    EXPECT_GT(compared, 3755 + 3008);
}

TEST(PinyinGetPinyin, ByteLevelRules) {
    struct Case {
        std::string gbk;
        const char* spelled;
    };
    const Case cases[] = {
        {"\xD5\xC5\xC8", "Zhang"},  // a lone lead byte at the end is dropped
        {"\xC8", ""},               // only a lead byte
        {"\x80\x41", "A"},          // 0x80-0xA0 is dropped alone ...
        {"\xA0\xD5\xC5", "Zhang"},  // ... and the next byte is examined afresh,
        {"\x81\x40", "@"},          // even when the two form a GBK character
        {"\xD5\x31", "1"},          // a lead byte before a byte below 0x40 is dropped
        {"\xAA\x40", "?"},          // GBK outside GB2312: both bytes consumed
        {"\xC0\xA0", "?"},          // a second byte of 0xA0 is no GB2312 column
        {"\xF8\xA1", "?"},          // rows beyond GB2312
        {"\xD7\xFA", "?"},          // code 5590: after level 1
        {"\xA3\xAC", "?"},          // full-width comma
        {"\xFF\xFF", "?"},          // not GBK at all, still one pair
    };
    for (const Case& c : cases) {
        // From a block of exactly the text's size, so that a read past the end is caught.
        std::unique_ptr<char[]> exact(new char[c.gbk.size()]);
        std::copy(c.gbk.begin(), c.gbk.end(), exact.get());
        EXPECT_EQ(GetPinyin(std::string_view(exact.get(), c.gbk.size())), c.spelled);
    }
    EXPECT_EQ(GetPinyin(std::string("a\0b", 3)), std::string("a\0b", 3));
}

}  // namespace
