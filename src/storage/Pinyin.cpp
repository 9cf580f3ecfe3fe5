#include "Pinyin.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>

#include "Gbk.h"
#include "PinyinTables.h"

namespace {

constexpr int kNoSyllable = -1;

// The syllable index of a GB2312 row-column code, or kNoSyllable.
int SyllableOf(int code) {
    using namespace PinyinTables;
    if (code >= kLevel2First && code <= kLevel2Last) {
        const int column = code % 100;
        if (column < 1 || column > 94) return kNoSyllable;
        const uint16_t s = kLevel2[(code / 100 - kLevel2First / 100) * 94 + column - 1];
        return s == kNone ? kNoSyllable : s;
    }
    if (code < kLevel1[0].firstCode || code > kLevel1Last) return kNoSyllable;
    for (const NameReading& r : kNameReadings) {
        if (r.code == code) return r.syllable;
    }
    // The last syllable whose first code is at or below the code.
    const Level1Entry* end = kLevel1 + kLevel1Count;
    const Level1Entry* next =
        std::upper_bound(kLevel1, end, code, [](int c, const Level1Entry& e) { return c < e.firstCode; });
    return next[-1].syllable;
}

void AppendSyllable(std::string& out, const char* syllable) {
    out += syllable[0];
    for (const char* p = syllable + 1; *p; ++p) out += static_cast<char>(*p - 'A' + 'a');
}

// One character of a UTF-8 run starting at p (p < end); advances p. Well-formed
// sequences decode as usual. A byte that does not start a complete sequence is a
// character of its own, valued 0xDC00 + byte (the surrogate range, which no
// well-formed text holds), so malformed text still orders consistently.
uint32_t NextCodePoint(const unsigned char*& p, const unsigned char* end) {
    const uint32_t b = *p++;
    if (b < 0x80) return b;
    int extra;
    uint32_t cp;
    if ((b & 0xE0) == 0xC0) {
        extra = 1;
        cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2;
        cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        extra = 3;
        cp = b & 0x07;
    } else {
        return 0xDC00 + b;
    }
    if (end - p < extra) return 0xDC00 + b;
    for (int i = 0; i < extra; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0xDC00 + b;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    p += extra;
    return cp;
}

uint32_t SortValue(uint32_t cp) {
    using namespace PinyinTables;
    if (cp >= static_cast<uint32_t>(kFirstIdeograph) && cp <= static_cast<uint32_t>(kLastIdeograph))
        return kFirstIdeograph + kRank[cp - kFirstIdeograph];
    return cp;
}

int CollationCompare(void*, int length1, const void* text1, int length2, const void* text2) {
    return PinyinCompare(length1, text1, length2, text2);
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
        if (b1 < 0xA1 || end - p < 2 || p[1] < 0x40) {
            ++p;  // not the lead byte of a double-byte character: dropped alone
            continue;
        }
        const unsigned char b2 = p[1];
        p += 2;
        // Only a GB2312 pair (both bytes 0xA1-0xFE) has a row and column; any other
        // GBK character has no syllable.
        const int syllable = b2 >= 0xA1 && b2 <= 0xFE ? SyllableOf(b1 * 100 + b2 - 16160) : kNoSyllable;
        if (syllable == kNoSyllable)
            out += '?';
        else
            AppendSyllable(out, PinyinTables::kSyllables[syllable]);
    }
    return out;
}

std::string SpellName(const std::string& utf8) {
    // The GBK text with every character outside GB2312 replaced by "?": GetPinyin
    // would drop such a character, or spell its second byte as a stray letter.
    const std::string gbk = Gbk::FromUtf8(utf8);
    std::string gb2312;
    gb2312.reserve(gbk.size());
    for (size_t i = 0; i < gbk.size();) {
        const auto b1 = static_cast<unsigned char>(gbk[i]);
        if (b1 < 0x80) {
            gb2312 += gbk[i++];
            continue;
        }
        const auto b2 = i + 1 < gbk.size() ? static_cast<unsigned char>(gbk[i + 1]) : 0;
        if (b1 >= 0xA1 && b1 <= 0xFE && b2 >= 0xA1 && b2 <= 0xFE) {
            gb2312.append(gbk, i, 2);
            i += 2;
            continue;
        }
        gb2312 += '?';
        i += b1 != 0x80 && b1 != 0xFF && b2 >= 0x40 && b2 != 0x7F && b2 != 0xFF ? 2 : 1;
    }
    return GetPinyin(gb2312);
}

int PinyinCompare(int length1, const void* text1, int length2, const void* text2) {
    const auto* p1 = static_cast<const unsigned char*>(text1);
    const auto* p2 = static_cast<const unsigned char*>(text2);
    const auto* end1 = p1 + (length1 > 0 ? length1 : 0);
    const auto* end2 = p2 + (length2 > 0 ? length2 : 0);
    while (p1 < end1 && p2 < end2) {
        const uint32_t v1 = SortValue(NextCodePoint(p1, end1));
        const uint32_t v2 = SortValue(NextCodePoint(p2, end2));
        if (v1 != v2) return static_cast<int>(v1) - static_cast<int>(v2);
    }
    if (p1 < end1) return 1;
    if (p2 < end2) return -1;
    return 0;
}

int RegisterPinyinCollation(sqlite3* db) {
    return sqlite3_create_collation_v2(db, "PINYIN", SQLITE_UTF8, nullptr, CollationCompare, nullptr);
}
