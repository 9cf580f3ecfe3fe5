/*
 * Spells Chinese characters as pinyin and orders UTF-8 text by pinyin, all from PinyinTables.
 * GetPinyin reads GBK bytes and maps each GB2312 pair to a row-column code for SyllableOfCode. The
 * UTF-8 functions instead give each ideograph a rank through RankOf. SyllableOf finds the syllable
 * whose rank range holds that rank, and PinyinCompare sorts by it through SortValue.
 * AppendSyllable writes the upper-case table syllables with only the first letter kept capital.
 */
#include "pinyin/Pinyin.h"

#include <algorithm>
#include <cstdint>

#include "pinyin/PinyinTables.h"
#include "pinyin/Utf8Decode.h"

namespace {

constexpr int kNoSyllable = -1;

// The syllable index of a GB2312 row-column code, or kNoSyllable.
int SyllableOfCode(int code) {
    using namespace PinyinTables;
    if (code >= kLevel2First && code <= kLevel2Last) {
        const int column = code % 100;
        if (column < 1 || column > 94) return kNoSyllable;
        // Level-two codes are looked up directly: each row has 94 columns, so code rrcc sits at
        // slot (rr − first row)·94 + cc − 1.
        const uint16_t s = kLevel2[(code / 100 - kLevel2First / 100) * 94 + column - 1];
        return s == kNone ? kNoSyllable : s;
    }
    if (code < kLevel1[0].firstCode || code > kLevel1Last) return kNoSyllable;
    // Name readings are checked before the ranges and override them.
    for (const NameReading& r : kNameReadings) {
        if (r.code == code) return r.syllable;
    }
    // The last syllable whose first code is at or below the code.
    const Level1Entry* end = kLevel1 + kLevel1Count;
    // upper_bound gives the first entry starting after the code; the code is at least
    // kLevel1[0].firstCode, so next is never the first entry and next[-1] exists.
    const Level1Entry* next =
        std::upper_bound(kLevel1, end, code, [](int c, const Level1Entry& e) { return c < e.firstCode; });
    return next[-1].syllable;
}

void AppendSyllable(std::string& out, const char* syllable) {
    out += syllable[0];
    // Lowers by ASCII arithmetic, so every letter after the first must be upper case: "ZHANG"
    // becomes "Zhang".
    for (const char* p = syllable + 1; *p; ++p) out += static_cast<char>(*p - 'A' + 'a');
}

// The pinyin rank of an ideograph (U+4E00-U+9FFF, U+3400-U+4DBF), or -1.
int RankOf(uint32_t cp) {
    using namespace PinyinTables;
    if (cp >= static_cast<uint32_t>(kFirstIdeograph) && cp <= static_cast<uint32_t>(kLastIdeograph))
        return kRank[cp - kFirstIdeograph];
    if (cp >= static_cast<uint32_t>(kExtAFirst) && cp <= static_cast<uint32_t>(kExtALast))
        return kRankExtA[cp - kExtAFirst];
    return -1;
}

// Ideographs sort by rank between the code points below U+4E00 and those above
// U+9FFF, which keep their order: the latter are moved past the highest rank.
uint32_t SortValue(uint32_t cp) {
    using namespace PinyinTables;
    const int rank = RankOf(cp);
    if (rank >= 0) return kFirstIdeograph + static_cast<uint32_t>(rank);
    // Code points above kLastIdeograph are raised by kRankCount so they stay above every ranked
    // ideograph; ranked Extension A characters, though below U+4E00, move in among the ideographs.
    if (cp > static_cast<uint32_t>(kLastIdeograph)) return cp + kRankCount;
    return cp;
}

}  // namespace

std::string GetPinyin(std::string_view gbk) {
    std::string out;
    out.reserve(gbk.size() * 3);
    const auto* p = reinterpret_cast<const unsigned char*>(gbk.data());
    const auto* end = p + gbk.size();
    while (p < end) {
        const unsigned char b1 = *p;
        if (b1 < 0x80) {
            out += static_cast<char>(b1);
            ++p;
            continue;
        }
        // A byte 0x80-0xA0, a lead byte at the end, or one whose next byte is below 0x40 is
        // dropped alone, and the next byte is read afresh.
        if (b1 < 0xA1 || end - p < 2 || p[1] < 0x40) {
            ++p;  // not the lead byte of a double-byte character: dropped alone
            continue;
        }
        const unsigned char b2 = p[1];
        // The pair becomes (b1 − 160)·100 + (b2 − 160): bytes 0xB0 0xA1 give 176·100 + 161 − 16160
        // = 1601, row 16 column 1. A GBK pair outside GB2312 still consumes both bytes and writes
        // one "?".
        p += 2;
        // Only a GB2312 pair (both bytes 0xA1-0xFE) has a row and column; any other
        // GBK character has no syllable.
        const int syllable = b2 >= 0xA1 && b2 <= 0xFE ? SyllableOfCode(b1 * 100 + b2 - 16160) : kNoSyllable;
        if (syllable == kNoSyllable)
            out += '?';
        else
            AppendSyllable(out, PinyinTables::kSyllables[syllable]);
    }
    return out;
}

std::string SpellName(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size() * 2);
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        const uint32_t cp = DecodeUtf8(p, end);
        if (cp < 0x80) {
            out += static_cast<char>(cp);
            continue;
        }
        const char* syllable = SyllableOf(cp);
        if (syllable)
            AppendSyllable(out, syllable);
        else
            out += '?';
    }
    return out;
}

const char* SyllableOf(uint32_t codePoint) {
    using namespace PinyinTables;
    const int rank = RankOf(codePoint);
    if (rank < 0) return nullptr;
    // A pinned-range rank whose character is not in kPinned falls through to the range search.
    if (rank <= 9) {  // the numerals are pinned to ranks 0-9
        for (const Reading& r : kPinned) {
            if (r.codePoint == codePoint) return kSyllables[r.syllable];
        }
    }
    if (rank >= kSpelledRanks) return nullptr;
    const uint16_t* end = kSyllableFirstRank + kSyllableCount;
    // kSyllableFirstRank is ascending; the entry before the first one above the rank is the
    // syllable whose range holds it.
    const uint16_t* next = std::upper_bound(kSyllableFirstRank, end, static_cast<uint16_t>(rank));
    return kSyllables[next - kSyllableFirstRank - 1];
}

const char* AlternateSyllableOf(uint32_t codePoint) {
    using namespace PinyinTables;
    const Reading* end = kAlternates + kAlternateCount;
    // Binary search, so kAlternates must be sorted by code point.
    const Reading* it = std::lower_bound(kAlternates, end, codePoint,
                                         [](const Reading& r, uint32_t cp) { return r.codePoint < cp; });
    return it != end && it->codePoint == codePoint ? kSyllables[it->syllable] : nullptr;
}

int PinyinCompare(int length1, const void* text1, int length2, const void* text2) {
    const auto* p1 = static_cast<const unsigned char*>(text1);
    const auto* p2 = static_cast<const unsigned char*>(text2);
    const auto* end1 = p1 + (length1 > 0 ? length1 : 0);
    const auto* end2 = p2 + (length2 > 0 ? length2 : 0);
    while (p1 < end1 && p2 < end2) {
        const uint32_t v1 = SortValue(DecodeUtf8(p1, end1));
        const uint32_t v2 = SortValue(DecodeUtf8(p2, end2));
        // Each DecodeUtf8 call advances one character, so the runs stay aligned by character even
        // when byte widths differ. With no difference, the longer run sorts after ("张三" after
        // "张"), and a negative length counts as empty.
        if (v1 != v2) return static_cast<int>(v1) - static_cast<int>(v2);
    }
    if (p1 < end1) return 1;
    if (p2 < end2) return -1;
    return 0;
}
