// Generates src/storage/pinyin/PinyinTables.h and src/storage/pinyin/PinyinTables.cpp: the syllable
// tables behind GetPinyin and the rank table behind the PINYIN collation.
//
//   quelmi_gen_pinyin <output folder>      (or: cmake --build <build> --target quelmi_pinyin_tables)
//
// Sources:
// - Level 1 of GB2312 (codes 1601-5589) is arranged by sound; its 395 syllables and the
//   first code of each are transcribed below. The generator checks the list against ICU
//   and prints how many level-1 characters ICU reads differently (polyphones only: a
//   wrongly transcribed first code shows up as a run of disagreements at a boundary).
// - Level 2 (codes 5601-8794) is arranged by radical, so every character gets its own
//   syllable from ICU's "Han-Latin; Latin-ASCII" transliterator (tone marks dropped,
//   u-umlaut written U), upper-cased; the radical forms below get none.
// - Two short lists below take precedence over both levels: surname readings and a
//   few corrections of ICU's readings.
// - The rank tables order every CJK Unified Ideograph (U+4E00-U+9FFF) and every
//   ideograph of Extension A (U+3400-U+4DBF) by syllable, alphabetically. A GB2312
//   character is ranked under the syllable GetPinyin gives it, so sorting and
//   spelling always agree; any other character under its ICU reading. Each
//   syllable's characters hold one run of ranks, so the syllable of any ideograph
//   follows from its rank (kSyllableFirstRank): SpellName spells every name from
//   the rank tables, and a GB2312 name spells exactly as GetPinyin spells it. Within one
//   syllable, characters ranked there by another reading than ICU's (surnames,
//   corrections, GB2312 polyphones) come first, then the rest; each group in ICU's zh
//   (pinyin) collator order. Characters without any reading come last. The numerals
//   one to nine are taken out of that order and pinned to the ranks 0, 2, 3 ... 9, so
//   that they sort first, in numeric order, level with the characters at those ranks.
//   The generator prints the ranks of a few reference rows next to the generated
//   ones, to show how close the two orders are.
// - The surname readings' everyday readings (ICU's) are written out as alternative
//   readings, so that a search finds 单 under both shan and dan.
//
// Needs ICU (libicu-dev); the program itself does not. Built with ICU 72.
#include <unicode/coll.h>
#include <unicode/translit.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Level1Syllable {
    const char* syllable;
    int firstCode;
};

// GB2312 level 1, in order: each syllable covers the codes from its first code up to
// the code before the next one's; the last one runs to 5589.
const Level1Syllable kLevel1[] = {
    {"A", 1601},      {"AI", 1603},    {"AN", 1616},     {"ANG", 1625},   {"AO", 1628},    {"BA", 1637},
    {"BAI", 1655},    {"BAN", 1663},   {"BANG", 1678},   {"BAO", 1690},   {"BEI", 1713},   {"BEN", 1728},
    {"BENG", 1732},   {"BI", 1738},    {"BIAN", 1762},   {"BIAO", 1774},  {"BIE", 1778},   {"BIN", 1782},
    {"BING", 1788},   {"BO", 1803},    {"BU", 1822},     {"CA", 1833},    {"CAI", 1834},   {"CAN", 1845},
    {"CANG", 1852},   {"CAO", 1857},   {"CE", 1862},     {"CENG", 1867},  {"CHA", 1869},   {"CHAI", 1880},
    {"CHAN", 1883},   {"CHANG", 1893}, {"CHAO", 1912},   {"CHE", 1921},   {"CHEN", 1927},  {"CHENG", 1937},
    {"CHI", 1952},    {"CHONG", 1968}, {"CHOU", 1973},   {"CHU", 1985},   {"CHUAI", 2007}, {"CHUAN", 2008},
    {"CHUANG", 2015}, {"CHUI", 2021},  {"CHUN", 2026},   {"CHUO", 2033},  {"CI", 2035},    {"CONG", 2047},
    {"COU", 2053},    {"CU", 2054},    {"CUAN", 2058},   {"CUI", 2061},   {"CUN", 2069},   {"CUO", 2072},
    {"DA", 2078},     {"DAI", 2084},   {"DAN", 2102},    {"DANG", 2117},  {"DAO", 2122},   {"DE", 2134},
    {"DENG", 2137},   {"DI", 2144},    {"DIAN", 2163},   {"DIAO", 2179},  {"DIE", 2188},   {"DING", 2201},
    {"DIU", 2210},    {"DONG", 2211},  {"DOU", 2221},    {"DU", 2228},    {"DUAN", 2243},  {"DUI", 2249},
    {"DUN", 2253},    {"DUO", 2262},   {"E", 2274},      {"EN", 2287},    {"ER", 2288},    {"FA", 2302},
    {"FAN", 2310},    {"FANG", 2327},  {"FEI", 2338},    {"FEN", 2350},   {"FENG", 2365},  {"FO", 2380},
    {"FOU", 2381},    {"FU", 2382},    {"GA", 2433},     {"GAI", 2435},   {"GAN", 2441},   {"GANG", 2452},
    {"GAO", 2461},    {"GE", 2471},    {"GEI", 2488},    {"GEN", 2489},   {"GENG", 2491},  {"GONG", 2504},
    {"GOU", 2519},    {"GU", 2528},    {"GUA", 2546},    {"GUAI", 2552},  {"GUAN", 2555},  {"GUANG", 2566},
    {"GUI", 2569},    {"GUN", 2585},   {"GUO", 2588},    {"HA", 2594},    {"HAI", 2601},   {"HAN", 2608},
    {"HANG", 2627},   {"HAO", 2630},   {"HE", 2639},     {"HEI", 2657},   {"HEN", 2659},   {"HENG", 2663},
    {"HONG", 2668},   {"HOU", 2677},   {"HU", 2684},     {"HUA", 2708},   {"HUAI", 2717},  {"HUAN", 2722},
    {"HUANG", 2736},  {"HUI", 2750},   {"HUN", 2771},    {"HUO", 2777},   {"JI", 2787},    {"JIA", 2846},
    {"JIAN", 2863},   {"JIANG", 2909}, {"JIAO", 2922},   {"JIE", 2950},   {"JIN", 2977},   {"JING", 3003},
    {"JIONG", 3028},  {"JIU", 3030},   {"JU", 3047},     {"JUAN", 3072},  {"JUE", 3079},   {"JUN", 3089},
    {"KA", 3106},     {"KAI", 3110},   {"KAN", 3115},    {"KANG", 3121},  {"KAO", 3128},   {"KE", 3132},
    {"KEN", 3147},    {"KENG", 3151},  {"KONG", 3153},   {"KOU", 3157},   {"KU", 3161},    {"KUA", 3168},
    {"KUAI", 3173},   {"KUAN", 3177},  {"KUANG", 3179},  {"KUI", 3187},   {"KUN", 3204},   {"KUO", 3208},
    {"LA", 3212},     {"LAI", 3219},   {"LAN", 3222},    {"LANG", 3237},  {"LAO", 3244},   {"LE", 3253},
    {"LEI", 3255},    {"LENG", 3266},  {"LI", 3269},     {"LIA", 3309},   {"LIAN", 3310},  {"LIANG", 3324},
    {"LIAO", 3335},   {"LIE", 3348},   {"LIN", 3353},    {"LING", 3364},  {"LIU", 3379},   {"LONG", 3390},
    {"LOU", 3405},    {"LU", 3411},    {"LUAN", 3445},   {"LUE", 3451},   {"LUN", 3453},   {"LUO", 3460},
    {"MA", 3472},     {"MAI", 3481},   {"MAN", 3487},    {"MANG", 3502},  {"MAO", 3508},   {"ME", 3520},
    {"MEI", 3521},    {"MEN", 3537},   {"MENG", 3540},   {"MI", 3548},    {"MIAN", 3562},  {"MIAO", 3571},
    {"MIE", 3579},    {"MIN", 3581},   {"MING", 3587},   {"MIU", 3593},   {"MO", 3594},    {"MOU", 3617},
    {"MU", 3620},     {"NA", 3635},    {"NAI", 3642},    {"NAN", 3647},   {"NANG", 3650},  {"NAO", 3651},
    {"NE", 3656},     {"NEI", 3657},   {"NEN", 3659},    {"NENG", 3660},  {"NI", 3661},    {"NIAN", 3672},
    {"NIANG", 3679},  {"NIAO", 3681},  {"NIE", 3683},    {"NIN", 3690},   {"NING", 3691},  {"NIU", 3703},
    {"NONG", 3707},   {"NU", 3711},    {"NUAN", 3715},   {"NUE", 3716},   {"NUO", 3718},   {"O", 3722},
    {"OU", 3723},     {"PA", 3730},    {"PAI", 3736},    {"PAN", 3742},   {"PANG", 3750},  {"PAO", 3755},
    {"PEI", 3762},    {"PEN", 3771},   {"PENG", 3773},   {"PI", 3787},    {"PIAN", 3810},  {"PIAO", 3814},
    {"PIE", 3818},    {"PIN", 3820},   {"PING", 3825},   {"PO", 3834},    {"POU", 3842},   {"PU", 3843},
    {"QI", 3858},     {"QIA", 3894},   {"QIAN", 3903},   {"QIANG", 3925}, {"QIAO", 3933},  {"QIE", 3948},
    {"QIN", 3953},    {"QING", 3964},  {"QIONG", 3977},  {"QIU", 3979},   {"QU", 3987},    {"QUAN", 4006},
    {"QUE", 4017},    {"QUN", 4025},   {"RAN", 4027},    {"RANG", 4031},  {"RAO", 4036},   {"RE", 4039},
    {"REN", 4041},    {"RENG", 4051},  {"RI", 4053},     {"RONG", 4054},  {"ROU", 4064},   {"RU", 4067},
    {"RUAN", 4077},   {"RUI", 4079},   {"RUN", 4082},    {"RUO", 4084},   {"SA", 4086},    {"SAI", 4089},
    {"SAN", 4093},    {"SANG", 4103},  {"SAO", 4106},    {"SE", 4110},    {"SEN", 4113},   {"SENG", 4114},
    {"SHA", 4115},    {"SHAI", 4124},  {"SHAN", 4126},   {"SHANG", 4142}, {"SHAO", 4150},  {"SHE", 4161},
    {"SHEN", 4173},   {"SHENG", 4189}, {"SHI", 4206},    {"SHOU", 4253},  {"SHU", 4263},   {"SHUA", 4302},
    {"SHUAI", 4304},  {"SHUAN", 4308}, {"SHUANG", 4310}, {"SHUI", 4313},  {"SHUN", 4317},  {"SHUO", 4321},
    {"SI", 4325},     {"SONG", 4341},  {"SOU", 4349},    {"SU", 4353},    {"SUAN", 4365},  {"SUI", 4368},
    {"SUN", 4379},    {"SUO", 4382},   {"TA", 4390},     {"TAI", 4405},   {"TAN", 4414},   {"TANG", 4432},
    {"TAO", 4445},    {"TE", 4456},    {"TENG", 4457},   {"TI", 4461},    {"TIAN", 4476},  {"TIAO", 4484},
    {"TIE", 4489},    {"TING", 4492},  {"TONG", 4508},   {"TOU", 4521},   {"TU", 4525},    {"TUAN", 4536},
    {"TUI", 4538},    {"TUN", 4544},   {"TUO", 4547},    {"WA", 4558},    {"WAI", 4565},   {"WAN", 4567},
    {"WANG", 4584},   {"WEI", 4594},   {"WEN", 4633},    {"WENG", 4643},  {"WO", 4646},    {"WU", 4655},
    {"XI", 4684},     {"XIA", 4725},   {"XIAN", 4738},   {"XIANG", 4764}, {"XIAO", 4784},  {"XIE", 4808},
    {"XIN", 4829},    {"XING", 4839},  {"XIONG", 4854},  {"XIU", 4861},   {"XU", 4870},    {"XUAN", 4889},
    {"XUE", 4905},    {"XUN", 4911},   {"YA", 4925},     {"YAN", 4941},   {"YANG", 4974},  {"YAO", 4991},
    {"YE", 5012},     {"YI", 5027},    {"YIN", 5080},    {"YING", 5102},  {"YO", 5120},    {"YONG", 5121},
    {"YOU", 5136},    {"YU", 5156},    {"YUAN", 5207},   {"YUE", 5227},   {"YUN", 5237},   {"ZA", 5249},
    {"ZAI", 5252},    {"ZAN", 5259},   {"ZANG", 5263},   {"ZAO", 5266},   {"ZE", 5280},    {"ZEI", 5284},
    {"ZEN", 5285},    {"ZENG", 5286},  {"ZHA", 5290},    {"ZHAI", 5310},  {"ZHAN", 5316},  {"ZHANG", 5333},
    {"ZHAO", 5348},   {"ZHE", 5358},   {"ZHEN", 5368},   {"ZHENG", 5384}, {"ZHI", 5405},   {"ZHONG", 5448},
    {"ZHOU", 5459},   {"ZHU", 5473},   {"ZHUA", 5505},   {"ZHUAI", 5507}, {"ZHUAN", 5508}, {"ZHUANG", 5514},
    {"ZHUI", 5521},   {"ZHUN", 5527},  {"ZHUO", 5529},   {"ZI", 5540},    {"ZONG", 5555},  {"ZOU", 5562},
    {"ZU", 5566},     {"ZUAN", 5574},  {"ZUI", 5576},    {"ZUN", 5580},   {"ZUO", 5582},
};

// Characters that a name reads differently from their everyday reading: as surnames
// they are read as below, and a name is spelled as a name. Consulted before every
// other source, for both levels and for the rank table. Kept to characters whose
// surname reading is the standard one and that are rare in given names.
const struct {
    const char* utf8;
    const char* syllable;
} kNameReadings[] = {
    {"曾", "ZENG"},  // 曾国藩; everyday ceng
    {"单", "SHAN"},  // everyday dan
    {"解", "XIE"},   // everyday jie
    {"仇", "QIU"},   // everyday chou
    {"区", "OU"},    // everyday qu
    {"朴", "PIAO"},  // Korean surname Park; everyday pu
    {"查", "ZHA"},   // 查良镛; everyday cha
    {"翟", "ZHAI"},  // everyday di
    {"覃", "QIN"},   // everyday tan
    {"缪", "MIAO"},  // everyday mou/miu
    {"召", "SHAO"},  // everyday zhao
    // The traditional forms of three of them (outside GB2312: ranked and spelled
    // through the rank tables).
    {"單", "SHAN"},
    {"區", "OU"},
    {"繆", "MIAO"},
};

// Characters whose usual reading in current dictionaries ICU 72 does not give.
// 吖 is read a (as in 吖啶), not ya; it heads the syllable A, and the numeral one
// sorts level with it.
const struct {
    const char* utf8;
    const char* syllable;
} kCorrections[] = {
    {"吖", "A"},
    {"嗲", "DIA"},  // ICU: die
    {"呒", "M"},    // ICU: fu, a literary reading
};

// Level-2 codes that are radical forms, not characters of a name: no syllable.
const char* const kNoSyllable[] = {"丨", "丿", "丶", "亻", "冫"};

// The numerals one to nine and the ranks they are pinned to.
const struct {
    const char* utf8;
    int rank;
} kNumerals[] = {{"一", 0}, {"二", 2}, {"三", 3}, {"四", 4}, {"五", 5},
                 {"六", 6}, {"七", 7}, {"八", 8}, {"九", 9}};

// Characters that lead their syllable, in this order, ahead of ICU's order. The
// numerals are level with the characters at their ranks: one with 吖, two with 啊
// and seven with 哎, the third character of AI in GB2312 order (埃 挨 哎).
const char* const kSyllableLeads[] = {"吖", "阿", "啊", "埃", "挨", "哎"};

constexpr int kFirstIdeograph = 0x4E00;
constexpr int kLastIdeograph = 0x9FFF;
constexpr int kExtAFirst = 0x3400;
constexpr int kExtALast = 0x4DBF;
constexpr int kLevel2First = 5601;
constexpr int kLevel2Last = 8794;
constexpr int kLevel1Last = 5589;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "quelmi_gen_pinyin: %s\n", what.c_str());
    std::exit(1);
}

void Check(UErrorCode status, const char* what) {
    if (U_FAILURE(status)) Fail(std::string(what) + ": " + u_errorName(status));
}

int CodePoint(const char* utf8) {
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(utf8);
    if (s.countChar32() != 1) Fail(std::string("not one character: ") + utf8);
    return s.char32At(0);
}

std::string Utf8(int cp) {
    std::string out;
    icu::UnicodeString(static_cast<UChar32>(cp)).toUTF8String(out);
    return out;
}

class Icu {
public:
    Icu() {
        UErrorCode status = U_ZERO_ERROR;
        translit_.reset(
            icu::Transliterator::createInstance("Han-Latin; Latin-ASCII", UTRANS_FORWARD, status));
        Check(status, "Han-Latin transliterator");
        collator_.reset(icu::Collator::createInstance(icu::Locale("zh"), status));
        Check(status, "zh collator");
        gbk_ = ucnv_open("windows-936", &status);
        Check(status, "windows-936 converter");
    }
    ~Icu() { ucnv_close(gbk_); }

    // The toneless upper-case reading of one ideograph; empty when ICU has none.
    std::string Reading(int cp) const {
        icu::UnicodeString s(static_cast<UChar32>(cp));
        translit_->transliterate(s);
        std::string latin;
        s.toUTF8String(latin);
        std::string out;
        for (char c : latin) {
            if (c >= 'a' && c <= 'z') {
                out += static_cast<char>(c - 'a' + 'A');
            } else if (c != ' ') {
                return {};  // left untransliterated, or not plain letters
            }
        }
        return out;
    }

    // The code point of a GB2312 row-column code.
    int FromCode(int code) const {
        char bytes[2] = {static_cast<char>(code / 100 + 0xA0), static_cast<char>(code % 100 + 0xA0)};
        UChar out[4];
        UErrorCode status = U_ZERO_ERROR;
        int n = ucnv_toUChars(gbk_, out, 4, bytes, 2, &status);
        if (U_FAILURE(status) || n != 1 || out[0] == 0xFFFD || out[0] == 0x1A) return -1;
        return out[0];
    }

    // The GB2312 row-column code of a code point; -1 when it is not in GB2312.
    int ToCode(int cp) const {
        icu::UnicodeString s(static_cast<UChar32>(cp));
        char bytes[8];
        UErrorCode status = U_ZERO_ERROR;
        int n = ucnv_fromUChars(gbk_, bytes, sizeof(bytes), s.getBuffer(), s.length(), &status);
        if (U_FAILURE(status) || n != 2) return -1;
        int b1 = static_cast<unsigned char>(bytes[0]), b2 = static_cast<unsigned char>(bytes[1]);
        if (b1 < 0xA1 || b1 > 0xF7 || b2 < 0xA1 || b2 > 0xFE) return -1;
        return (b1 - 0xA0) * 100 + (b2 - 0xA0);
    }

    std::string SortKey(int cp) const {
        icu::UnicodeString s(static_cast<UChar32>(cp));
        int32_t n = collator_->getSortKey(s, nullptr, 0);
        std::string key(static_cast<size_t>(n), '\0');
        collator_->getSortKey(s, reinterpret_cast<uint8_t*>(key.data()), n);
        return key;
    }

private:
    std::unique_ptr<icu::Transliterator> translit_;
    std::unique_ptr<icu::Collator> collator_;
    UConverter* gbk_ = nullptr;
};

bool ValidCode(int code) {
    int column = code % 100;
    return column >= 1 && column <= 94;
}

const char* Level1Of(int code) {
    if (code < kLevel1[0].firstCode || code > kLevel1Last) return nullptr;
    const char* found = nullptr;
    for (const Level1Syllable& s : kLevel1) {
        if (s.firstCode > code) break;
        found = s.syllable;
    }
    return found;
}

// Every syllable that Mandarin writes in GB2312's level 2 beyond level 1's.
const std::set<std::string> kLevel2Extra = {"CEN", "DIA", "EI", "M", "N", "NOU"};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) Fail("usage: quelmi_gen_pinyin <output folder>");
    const std::string outDir = argv[1];
    Icu icu;

    // Check the level-1 list itself.
    const int level1Count = static_cast<int>(sizeof(kLevel1) / sizeof(kLevel1[0]));
    if (level1Count != 395) Fail("level-1 list must hold 395 syllables");
    std::set<std::string> syllables;
    for (int i = 0; i < level1Count; ++i) {
        if (!ValidCode(kLevel1[i].firstCode)) Fail("level-1 first code outside a row");
        if (i > 0 && kLevel1[i].firstCode <= kLevel1[i - 1].firstCode) Fail("level-1 list out of order");
        if (i > 0 && std::string(kLevel1[i].syllable) <= kLevel1[i - 1].syllable)
            Fail("level-1 syllables out of alphabetical order");
        syllables.insert(kLevel1[i].syllable);
    }

    std::map<int, std::string> nameReading;  // code point -> syllable
    for (const auto& r : kNameReadings) nameReading[CodePoint(r.utf8)] = r.syllable;
    for (const auto& r : kCorrections) nameReading[CodePoint(r.utf8)] = r.syllable;
    std::set<int> noSyllable;
    for (const char* c : kNoSyllable) noSyllable.insert(CodePoint(c));

    // Level 1 against ICU: disagreements are polyphones read another way by ICU.
    int level1Chars = 0, level1Differ = 0;
    for (int code = kLevel1[0].firstCode; code <= kLevel1Last; ++code) {
        if (!ValidCode(code)) continue;
        int cp = icu.FromCode(code);
        if (cp < 0) Fail("level-1 code without a character: " + std::to_string(code));
        ++level1Chars;
        if (icu.Reading(cp) != Level1Of(code)) ++level1Differ;
    }
    if (level1Chars != 3755) Fail("level 1 must hold 3755 characters");
    std::fprintf(stderr, "level 1: %d characters, %d read differently by ICU (polyphones)\n", level1Chars,
                 level1Differ);

    // Level 2.
    std::vector<std::string> level2;  // by (code - 5601) row-major over 94 columns
    int level2Chars = 0, level2None = 0;
    for (int row = kLevel2First / 100; row <= kLevel2Last / 100; ++row) {
        for (int column = 1; column <= 94; ++column) {
            const int code = row * 100 + column;
            const int cp = icu.FromCode(code);
            if (cp < 0) Fail("level-2 code without a character: " + std::to_string(code));
            ++level2Chars;
            std::string s;
            if (nameReading.count(cp)) {
                s = nameReading[cp];
            } else if (!noSyllable.count(cp)) {
                s = icu.Reading(cp);
                if (!s.empty() && !syllables.count(s) && !kLevel2Extra.count(s))
                    Fail("unexpected level-2 syllable " + s + " for " + Utf8(cp));
            }
            if (s.empty()) ++level2None;
            level2.push_back(s);
        }
    }
    if (level2Chars != 3008) Fail("level 2 must hold 3008 characters");
    std::fprintf(stderr, "level 2: %d characters, %d without a syllable\n", level2Chars, level2None);
    for (const std::string& s : level2) {
        if (!s.empty()) syllables.insert(s);
    }
    for (const auto& r : nameReading) syllables.insert(r.second);

    // The syllable GetPinyin gives a GB2312 code.
    auto gbSyllable = [&](int code, int cp) -> std::string {
        if (nameReading.count(cp)) return nameReading[cp];
        if (code >= kLevel2First && code <= kLevel2Last)
            return level2[(code / 100 - 56) * 94 + code % 100 - 1];
        const char* s = Level1Of(code);
        return s ? s : "";
    };

    // Rank table.
    struct Ideograph {
        int cp;
        std::string syllable;
        bool moved;  // ranked under another syllable than ICU reads it with
        std::string key;
        int lead;  // position in kSyllableLeads, or past its end
    };
    std::map<int, int> leads;
    for (const char* c : kSyllableLeads) leads.emplace(CodePoint(c), static_cast<int>(leads.size()));
    std::vector<Ideograph> order;
    std::map<int, int> pinned;
    for (const auto& n : kNumerals) pinned[CodePoint(n.utf8)] = n.rank;
    int withoutReading = 0, outsideGb2312 = 0, outsideGb2312Spelled = 0;
    std::vector<int> ideographs;
    for (int cp = kExtAFirst; cp <= kExtALast; ++cp) ideographs.push_back(cp);
    for (int cp = kFirstIdeograph; cp <= kLastIdeograph; ++cp) ideographs.push_back(cp);
    for (int cp : ideographs) {
        if (pinned.count(cp)) continue;
        const int code = icu.ToCode(cp);
        std::string s = code > 0                ? gbSyllable(code, cp)
                        : nameReading.count(cp) ? nameReading[cp]
                                                : icu.Reading(cp);
        if (s.empty()) ++withoutReading;
        if (code <= 0) {
            ++outsideGb2312;
            if (!s.empty()) ++outsideGb2312Spelled;
            if (!s.empty() && !syllables.count(s)) {
                std::fprintf(stderr, "  new syllable %s (from %s)\n", s.c_str(), Utf8(cp).c_str());
                syllables.insert(s);
            }
        }
        const int lead = leads.count(cp) ? leads[cp] : static_cast<int>(leads.size());
        order.push_back({cp, s, !s.empty() && s != icu.Reading(cp), icu.SortKey(cp), lead});
    }
    std::fprintf(stderr, "outside GB2312: %d ideographs, %d of them with a reading\n", outsideGb2312,
                 outsideGb2312Spelled);
    std::stable_sort(order.begin(), order.end(), [](const Ideograph& a, const Ideograph& b) {
        if (a.syllable.empty() != b.syllable.empty()) return b.syllable.empty();
        if (a.syllable != b.syllable) return a.syllable < b.syllable;
        if (a.lead != b.lead) return a.lead < b.lead;
        if (a.moved != b.moved) return a.moved;
        if (a.key != b.key) return a.key < b.key;
        return a.cp < b.cp;
    });
    std::map<int, int> rank;  // code point -> rank
    for (size_t i = 0; i < order.size(); ++i) rank[order[i].cp] = static_cast<int>(i);
    for (const auto& p : pinned) rank[p.first] = p.second;
    std::fprintf(stderr, "ranks: %zu ideographs, highest rank %zu, %d without a reading (ranked last)\n",
                 rank.size(), order.size() - 1, withoutReading);

    // How the ranks compare with a few reference rows.
    const struct {
        const char* utf8;
        int rank;
    } kKnownRows[] = {{"吖", 0},     {"阿", 1},     {"啊", 2},     {"安", 73},    {"巴", 198},
                      {"服", 4015},  {"客", 7858},  {"李", 8685},  {"王", 15437}, {"张", 19586},
                      {"赵", 19661}, {"周", 20205}, {"座", 20893}, {"咗", 20900}, {"零", 9211},
                      {"十", 13680}, {"百", 260},   {"千", 11972}, {"哎", 7}};
    for (const auto& k : kKnownRows) {
        int r = rank[CodePoint(k.utf8)];
        std::fprintf(stderr, "  %s reference %5d generated %5d (%+d)\n", k.utf8, k.rank, r, r - k.rank);
    }

    // Write the tables.
    std::vector<std::string> names(syllables.begin(), syllables.end());
    auto indexOf = [&](const std::string& s) {
        auto it = std::lower_bound(names.begin(), names.end(), s);
        if (it == names.end() || *it != s) Fail("syllable missing from the list: " + s);
        return static_cast<int>(it - names.begin());
    };

    // The first rank of each syllable: the ordered characters form one run per syllable.
    std::vector<int> firstRank(names.size(), -1);
    int spelledRanks = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        if (order[i].syllable.empty()) break;
        const int s = indexOf(order[i].syllable);
        if (firstRank[s] < 0) firstRank[s] = static_cast<int>(i);
        if (i > 0 && order[i].syllable < order[i - 1].syllable) Fail("ranks out of syllable order");
        spelledRanks = static_cast<int>(i) + 1;
    }
    for (size_t s = 0; s < names.size(); ++s) {
        if (firstRank[s] < 0) Fail("syllable without a ranked character: " + names[s]);
    }
    // The syllable a rank spells, as SpellName finds it.
    auto syllableOfRank = [&](int r) -> std::string {
        if (r >= spelledRanks) return {};
        auto it = std::upper_bound(firstRank.begin(), firstRank.end(), r);
        return names[static_cast<size_t>(it - firstRank.begin() - 1)];
    };
    // Every ideograph but the pinned numerals spells from its rank what it was ranked
    // under; GB2312 ones therefore what GetPinyin gives them.
    for (const Ideograph& i : order) {
        if (syllableOfRank(rank[i.cp]) != i.syllable)
            Fail("rank does not give the syllable of " + Utf8(i.cp));
    }

    // Alternative readings: the everyday reading of each surname reading.
    std::vector<std::pair<int, int>> alternates;  // code point, syllable index
    for (const auto& r : kNameReadings) {
        const int cp = CodePoint(r.utf8);
        const std::string everyday = icu.Reading(cp);
        if (everyday.empty() || everyday == r.syllable) continue;
        if (!syllables.count(everyday)) Fail("everyday reading outside the syllable list: " + everyday);
        alternates.push_back({cp, indexOf(everyday)});
        std::fprintf(stderr, "  %s: %s, also %s\n", r.utf8, r.syllable, everyday.c_str());
    }
    std::sort(alternates.begin(), alternates.end());

    int nameReadingCount = 0;
    for (const auto& r : nameReading) {
        const int code = icu.ToCode(r.first);
        nameReadingCount += code > 0 && code <= kLevel1Last;
    }

    std::ostringstream h;
    h << "// Generated by tools/pinyin/gen_pinyin.cpp (quelmi_gen_pinyin) from ICU " << U_ICU_VERSION
      << ";\n// do not edit by hand: change the generator and run it again.\n"
      << "#pragma once\n\n#include <cstdint>\n\nnamespace PinyinTables {\n\n"
      << "// Every syllable, upper-case ASCII, sorted.\n"
      << "constexpr int kSyllableCount = " << names.size() << ";\n"
      << "extern const char* const kSyllables[kSyllableCount];\n"
      << "constexpr uint16_t kNone = 0xFFFF;\n\n"
      << "// GB2312 level 1 (codes 1601-5589): the first code of each syllable, in order.\n"
      << "struct Level1Entry {\n    uint16_t firstCode;\n    uint16_t syllable;  // index into "
         "kSyllables\n};\n"
      << "constexpr int kLevel1Count = " << level1Count << ";\n"
      << "constexpr int kLevel1Last = " << kLevel1Last << ";\n"
      << "extern const Level1Entry kLevel1[kLevel1Count];\n\n"
      << "// GB2312 level 2 (rows 56-87): a syllable index per code, (row - 56) * 94 + column - 1.\n"
      << "constexpr int kLevel2First = " << kLevel2First << ";\n"
      << "constexpr int kLevel2Last = " << kLevel2Last << ";\n"
      << "extern const uint16_t kLevel2[3008];\n\n"
      << "// Level-1 characters that a name reads in another way than their position says;\n"
      << "// consulted before the level-1 list (level 2 holds such readings in its own entries).\n"
      << "struct NameReading {\n    uint16_t code;  // GB2312 row-column code\n    uint16_t syllable;\n};\n"
      << "constexpr int kNameReadingCount = " << nameReadingCount << ";\n"
      << "extern const NameReading kNameReadings[kNameReadingCount];\n\n"
      << "// Pinyin rank of each CJK Unified Ideograph U+4E00-U+9FFF (index = code point - 0x4E00)\n"
      << "// and of each ideograph of Extension A U+3400-U+4DBF (index = code point - 0x3400).\n"
      << "constexpr int kFirstIdeograph = 0x4E00;\n"
      << "constexpr int kLastIdeograph = 0x9FFF;\n"
      << "extern const uint16_t kRank[kLastIdeograph - kFirstIdeograph + 1];\n"
      << "constexpr int kExtAFirst = 0x3400;\n"
      << "constexpr int kExtALast = 0x4DBF;\n"
      << "extern const uint16_t kRankExtA[kExtALast - kExtAFirst + 1];\n"
      << "constexpr int kRankCount = " << rank.size() << ";\n\n"
      << "// The characters of one syllable hold one run of ranks: syllable s spells the ranks\n"
      << "// from kSyllableFirstRank[s] up to the next syllable's first rank. Ranks from\n"
      << "// kSpelledRanks on belong to ideographs without a reading.\n"
      << "extern const uint16_t kSyllableFirstRank[kSyllableCount];\n"
      << "constexpr int kSpelledRanks = " << spelledRanks << ";\n\n"
      << "// The numerals pinned to the first ranks, which spell their own syllable.\n"
      << "struct Reading {\n    uint16_t codePoint;\n    uint16_t syllable;  // index into kSyllables\n};\n"
      << "constexpr int kPinnedCount = " << pinned.size() << ";\n"
      << "extern const Reading kPinned[kPinnedCount];\n\n"
      << "// Surname characters spelled with their surname reading, with their everyday reading,\n"
      << "// under which a search finds them too. Ordered by code point.\n"
      << "constexpr int kAlternateCount = " << alternates.size() << ";\n"
      << "extern const Reading kAlternates[kAlternateCount];\n\n"
      << "}  // namespace PinyinTables\n";

    std::ostringstream c;
    c << "// Generated by tools/pinyin/gen_pinyin.cpp (quelmi_gen_pinyin) from ICU " << U_ICU_VERSION
      << ";\n// do not edit by hand: change the generator and run it again.\n"
      << "#include \"pinyin/PinyinTables.h\"\n\n// clang-format off\nnamespace PinyinTables {\n\n"
      << "const char* const kSyllables[kSyllableCount] = {";
    for (size_t i = 0; i < names.size(); ++i) c << (i % 12 ? " " : "\n    ") << '"' << names[i] << "\",";
    c << "\n};\n\nconst Level1Entry kLevel1[kLevel1Count] = {";
    for (int i = 0; i < level1Count; ++i) {
        c << (i % 8 ? " " : "\n    ") << "{" << kLevel1[i].firstCode << ", " << indexOf(kLevel1[i].syllable)
          << "},";
    }
    c << "\n};\n\nconst uint16_t kLevel2[3008] = {";
    for (size_t i = 0; i < level2.size(); ++i) {
        c << (i % 94 ? (i % 16 ? " " : "\n    ") : "\n    // row " + std::to_string(56 + i / 94) + "\n    ");
        if (level2[i].empty())
            c << "kNone,";
        else
            c << indexOf(level2[i]) << ",";
    }
    c << "\n};\n\nconst NameReading kNameReadings[kNameReadingCount] = {";
    std::vector<std::pair<int, int>> readings;
    for (const auto& r : nameReading) {
        const int code = icu.ToCode(r.first);
        // Level 2 has its readings in its own entries; outside GB2312, the rank tables do.
        if (code > 0 && code <= kLevel1Last) readings.push_back({code, indexOf(r.second)});
    }
    std::sort(readings.begin(), readings.end());
    for (const auto& r : readings) {
        c << "\n    {" << r.first << ", " << r.second << "},";
    }
    auto writeRanks = [&](const char* name, int first, int last) {
        c << "\n};\n\nconst uint16_t " << name << "[" << (last - first + 1) << "] = {";
        for (int cp = first; cp <= last; ++cp) {
            const int r = rank.count(cp) ? rank[cp] : -1;
            if (r < 0 || r > 0xFFFE) Fail("rank out of range");
            c << ((cp - first) % 16 ? " " : "\n    ") << r << ",";
        }
    };
    writeRanks("kRank", kFirstIdeograph, kLastIdeograph);
    writeRanks("kRankExtA", kExtAFirst, kExtALast);
    c << "\n};\n\nconst uint16_t kSyllableFirstRank[kSyllableCount] = {";
    for (size_t i = 0; i < firstRank.size(); ++i) c << (i % 16 ? " " : "\n    ") << firstRank[i] << ",";
    c << "\n};\n\nconst Reading kPinned[kPinnedCount] = {";
    for (const auto& n : kNumerals) {
        const int cp = CodePoint(n.utf8);
        c << "\n    {0x" << std::hex << cp << std::dec << ", " << indexOf(gbSyllable(icu.ToCode(cp), cp))
          << "},";
    }
    c << "\n};\n\nconst Reading kAlternates[kAlternateCount] = {";
    for (const auto& a : alternates)
        c << "\n    {0x" << std::hex << a.first << std::dec << ", " << a.second << "},";
    c << "\n};\n\n}  // namespace PinyinTables\n// clang-format on\n";

    for (const auto& file : {std::make_pair(std::string("PinyinTables.h"), h.str()),
                             std::make_pair(std::string("PinyinTables.cpp"), c.str())}) {
        std::ofstream out(outDir + "/" + file.first, std::ios::binary | std::ios::trunc);
        out << file.second;
        if (!out.flush()) Fail("cannot write " + outDir + "/" + file.first);
    }
    std::fprintf(stderr, "wrote %s/PinyinTables.h and PinyinTables.cpp (%zu syllables)\n", outDir.c_str(),
                 names.size());
    return 0;
}
