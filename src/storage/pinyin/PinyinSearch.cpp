/*
 * Matches what a user types against contact names and numbers. SearchQuery lowers the input into a
 * literal string and a list of units: ASCII letters and digits, plus other characters as code
 * points. SearchKey splits a name into units, each an ASCII word, a digit run or one character
 * with up to two pinyin readings in shared letter and keypad-digit pools, and builds bit masks.
 * SearchKey::Match first rules out impossible queries by mask, then tries a spelled match through
 * SearchMatcher and, for text input, a substring match. PinyinSearchIndex::Search combines name
 * and number matches per row and returns the best hits.
 */
#include "pinyin/PinyinSearch.h"

#include <algorithm>
#include <cstring>

#include "pinyin/Pinyin.h"
#include "pinyin/Utf8Decode.h"

namespace {

// The keypad digit of a lower-case letter.
constexpr char kKeypad[] = "22233344455566677778889999";

// Maps letters to phone keypad digits, with 'a' at index 0: 's' gives '7' and 'z' gives '9';
// anything else, digits included, is returned unchanged.
char KeypadDigit(char c) {
    if (c >= 'a' && c <= 'z') return kKeypad[c - 'a'];
    return c;  // digits stay
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The bit of an ASCII letter (0-25) or digit (26-35) in a mask; 0 for anything else.
uint64_t MaskBit(uint32_t c) {
    // 36 bits in all: 'c' is bit 2, '5' is bit 31.
    if (c >= 'a' && c <= 'z') return uint64_t{1} << (c - 'a');
    if (c >= '0' && c <= '9') return uint64_t{1} << (26 + c - '0');
    return 0;
}

uint64_t MaskOf(std::string_view text) {
    uint64_t mask = 0;
    for (char c : text) mask |= MaskBit(static_cast<unsigned char>(c));
    return mask;
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

SearchQuery::SearchQuery(std::string_view typedUtf8, Source source) : source_(source) {
    const auto* p = reinterpret_cast<const unsigned char*>(typedUtf8.data());
    const auto* end = p + typedUtf8.size();
    size_t characters = 0;
    while (p < end) {
        const auto* start = p;
        const uint32_t cp = DecodeUtf8(p, end);
        // Past kMaxLength characters the query keeps nothing and only reports being too long.
        if (++characters > kMaxLength) {
            tooLong_ = true;
            literal_.clear();
            units_.clear();
            return;
        }
        if (cp < 0x80) {
            const char c = Lower(static_cast<char>(cp));
            literal_ += c;
            // Space and apostrophe stay in the literal but make no unit: "Zhang San" gives literal
            // "zhang san" and units z h a n g s a n. Non-ASCII characters add no mask bit.
            if (c == ' ' || c == '\'') continue;  // "zhang san", "xi'an": separators only
            units_.push_back(static_cast<unsigned char>(c));
            mask_ |= MaskBit(static_cast<unsigned char>(c));
        } else {
            literal_.append(reinterpret_cast<const char*>(start), static_cast<size_t>(p - start));
            units_.push_back(cp);
        }
    }
}

// The spelled match: the query is used up by consecutive units, each taking a
// non-empty prefix of one of its readings (all of it, its initial, or more) or, in a
// search box, being the very character typed. Memoised on (unit, query position).
struct SearchMatcher {
    // failed[toEnd][u] has bit i set once Step(u, i, toEnd) has returned false, so each state is
    // explored at most once. units is capped at kMaxUnits to stay inside the array, and the query
    // has at most kMaxLength units.
    const SearchKey& key;
    const SearchQuery& query;
    const std::string& pool;  // key.letters_ or key.digits_
    size_t units;
    uint64_t failed[2][SearchKey::kMaxUnits];

    SearchMatcher(const SearchKey& k, const SearchQuery& q)
        : key(k),
          query(q),
          pool(q.source_ == SearchQuery::Source::Keypad ? k.digits_ : k.letters_),
          units(std::min(k.units_.size(), SearchKey::kMaxUnits)) {
        std::memset(failed[0], 0, sizeof(uint64_t) * units);
        std::memset(failed[1], 0, sizeof(uint64_t) * units);
    }

    // Whether query units from i on are used up from unit u on; toEnd: and the last
    // unit of the name is reached.
    bool Step(size_t u, size_t i, bool toEnd) {
        const size_t n = query.units_.size();
        // The query is used up: that is enough for a prefix match, and for toEnd only if every
        // unit was consumed too.
        if (i == n) return !toEnd || u == units;
        if (u == units) return false;
        const uint64_t bit = uint64_t{1} << i;
        if (failed[toEnd][u] & bit) return false;
        const SearchKey::Unit& unit = key.units_[u];
        const uint32_t q = query.units_[i];
        // A non-ASCII unit matches the very same typed character; ASCII runs have code point 0 and
        // never match this way.
        if (unit.codePoint != 0 && unit.codePoint == q && Step(u + 1, i + 1, toEnd)) return true;
        for (int r = 0; r < unit.readings; ++r) {
            const char* reading = pool.data() + unit.offset[r];
            // common is the length the reading shares with the query from i, and every non-empty
            // prefix of it is tried, longest first. Reading "zhang" against "zhs" gives common 2,
            // so take 2 (zh) and then 1 (z) are tried.
            size_t common = 0;
            while (common < unit.length[r] && i + common < n &&
                   static_cast<unsigned char>(reading[common]) == query.units_[i + common])
                ++common;
            for (size_t take = common; take > 0; --take) {
                if (Step(u + 1, i + take, toEnd)) return true;
            }
        }
        failed[toEnd][u] |= bit;
        return false;
    }
};

SearchKey::SearchKey(std::string_view nameUtf8) {
    name_.reserve(nameUtf8.size());
    for (char c : nameUtf8) name_ += Lower(c);
    spell_ = SpellName(std::string(nameUtf8));
    for (char& c : spell_) c = Lower(c);

    auto addReading = [this](Unit& unit, std::string_view reading) {
        // At most two readings are kept. A reading longer than 255 bytes is skipped because its
        // length is a uint8_t, and none are added once the pool passes 0xFFFF because offsets are
        // uint16_t. letters_ and digits_ grow together, so one offset serves both.
        if (unit.readings == 2 || reading.empty() || reading.size() > 255 || letters_.size() > 0xFFFF) return;
        unit.offset[unit.readings] = static_cast<uint16_t>(letters_.size());
        unit.length[unit.readings] = static_cast<uint8_t>(reading.size());
        ++unit.readings;
        initials_ |= MaskBit(static_cast<unsigned char>(Lower(reading[0])));
        keypadInitials_ |= MaskBit(static_cast<unsigned char>(KeypadDigit(Lower(reading[0]))));
        for (char c : reading) {
            letters_ += Lower(c);
            digits_ += KeypadDigit(Lower(c));
        }
    };
    const auto* p = reinterpret_cast<const unsigned char*>(nameUtf8.data());
    const auto* end = p + nameUtf8.size();
    std::string run;  // the ASCII word or digit run being read
    auto endRun = [&] {
        if (run.empty()) return;
        Unit unit{0, {0, 0}, {0, 0}, 0};
        addReading(unit, run);
        units_.push_back(unit);
        run.clear();
    };
    while (p < end) {
        const uint32_t cp = DecodeUtf8(p, end);
        if (cp < 0x80) {
            const char c = static_cast<char>(cp);
            const char last = run.empty() ? '\0' : run.back();
            // A run breaks between letters and digits and where a lower-case letter meets an
            // upper-case one: "ZhangSan" gives Zhang and San, "McDonald" gives Mc and Donald,
            // "ABC" stays whole, and "abc123" gives abc and 123. Other ASCII ends a run and is
            // dropped.
            const bool continues = (IsDigit(c) && IsDigit(last)) ||
                                   (IsLetter(c) && IsLetter(last) && !(Lower(last) == last && Lower(c) != c));
            if (!continues) endRun();
            if (IsDigit(c) || IsLetter(c)) run += c;
            continue;
        }
        endRun();
        if (cp >= kMalformedBase && cp <= kMalformedBase + 0xFF) continue;
        // The unit keeps its code point, so a character without readings can still match when
        // typed as itself.
        Unit unit{cp, {0, 0}, {0, 0}, 0};
        if (const char* syllable = SyllableOf(cp)) addReading(unit, syllable);
        if (const char* alternate = AlternateSyllableOf(cp)) addReading(unit, alternate);
        units_.push_back(unit);
    }
    endRun();
    // mask_ holds the letters and digits from the lowered name, its spelling and the readings.
    mask_ = MaskOf(name_) | MaskOf(spell_) | MaskOf(letters_);
    keypadMask_ = MaskOf(digits_);
}

SearchMatch SearchKey::Match(const SearchQuery& query) const {
    SearchMatch none;
    if (query.IsEmpty() || query.IsTooLong()) return none;
    const bool keypad = query.source_ == SearchQuery::Source::Keypad;
    if (!query.units_.empty()) {  // at most kMaxLength (64): one bit each in SearchMatcher::failed
        // Every spelled match starts with the first letter or digit of a reading (or
        // with a character typed as it is), and uses only letters and digits the
        // readings hold.
        const uint64_t first = MaskBit(query.units_[0]);
        // For text input, the first test passes when the first unit has no bit (a non-ASCII
        // character) or is a reading initial. Non-ASCII units add no bits, so they never fail the
        // mask test.
        const bool possible = keypad
                                  ? (first & keypadInitials_) != 0 && (query.mask_ & ~keypadMask_) == 0
                                  : (first == 0 || (first & initials_) != 0) && (query.mask_ & ~mask_) == 0;
        if (possible) {
            SearchMatcher matcher(*this, query);
            // Tried in order: Whole, then Prefix, then WordStart from each later unit, with that
            // unit as the position. The memo depends only on (u, i, toEnd), so later calls reuse
            // failures found earlier.
            if (matcher.Step(0, 0, true)) return {SearchMatch::Whole, 0};
            if (matcher.Step(0, 0, false)) return {SearchMatch::Prefix, 0};
            for (size_t u = 1; u < matcher.units; ++u) {
                if (matcher.Step(u, 0, false)) return {SearchMatch::WordStart, static_cast<uint8_t>(u)};
            }
        }
    }
    if (keypad) return none;
    if (name_ == query.literal_) return {SearchMatch::Whole, 0};
    size_t at = name_.find(query.literal_);
    // The literal, spaces included, is looked for in the lowered name first and then in its
    // spelling; the position is capped at 255.
    if (at == std::string::npos) at = spell_.find(query.literal_);
    if (at == std::string::npos) return none;
    return {at == 0 ? SearchMatch::Prefix : SearchMatch::Inside,
            static_cast<uint8_t>(std::min<size_t>(at, 255))};
}

SearchMatch MatchNumber(std::string_view number, const SearchQuery& query) {
    if (query.IsEmpty() || query.IsTooLong() || number.empty()) return {};
    const std::string& typed = query.Literal();
    // The query is no longer than the number, so last cannot underflow. For "13800138000", "138"
    // matches at 0 as Prefix and "0013" matches at 3 as Inside.
    if (typed.size() > number.size()) return {};
    // Numbers are short: a plain scan beats the library's search set-up.
    const char first = typed[0];
    const size_t last = number.size() - typed.size();
    size_t at = 0;
    for (;; ++at) {
        if (at > last) return {};
        if (number[at] == first && number.compare(at, typed.size(), typed) == 0) break;
    }
    if (at == 0) return {typed.size() == number.size() ? SearchMatch::Whole : SearchMatch::Prefix, 0};
    return {SearchMatch::Inside, static_cast<uint8_t>(std::min<size_t>(at, 255))};
}

void PinyinSearchIndex::Add(int64_t id, std::string_view nameUtf8, std::vector<std::string> numbers) {
    rows_.push_back({id, SearchKey(nameUtf8), std::move(numbers)});
}

std::vector<PinyinSearchIndex::Hit> PinyinSearchIndex::Search(const SearchQuery& query, size_t limit) const {
    std::vector<Hit> hits;
    if (query.IsEmpty() || query.IsTooLong() || limit == 0) return hits;
    // Each match with its order: kind, then position, then the row's place.
    std::vector<std::pair<uint64_t, Hit>> found;
    found.reserve(rows_.size() / 4);
    for (size_t r = 0; r < rows_.size(); ++r) {
        const Row& row = rows_[r];
        // Starts from the name match with number index -1. A number replaces it only when its
        // match compares lower, and at most 127 numbers are tried because the index is an int8_t.
        Hit best{row.id, row.key.Match(query), -1};
        // No number beats the whole name.
        for (size_t n = 0; n < row.numbers.size() && n < 127 && best.match.kind != SearchMatch::Whole; ++n) {
            const SearchMatch m = MatchNumber(row.numbers[n], query);
            if (m < best.match) best = {row.id, m, static_cast<int8_t>(n)};
        }
        if (!best.match.Found()) continue;
        // Lower keys sort first: kind from bit 40, position in bits 32-39, row index below. Kind
        // 1, position 3 and row 7 give (1 << 40) | (3 << 32) | 7, ties falling to the order of Add
        // calls.
        const uint64_t order = uint64_t{best.match.kind} << 40 | uint64_t{best.match.position} << 32 | r;
        found.push_back({order, best});
    }
    auto before = [](const std::pair<uint64_t, Hit>& a, const std::pair<uint64_t, Hit>& b) {
        return a.first < b.first;
    };
    const size_t keep = std::min(limit, found.size());
    // nth_element moves the keep smallest keys to the front, and only those are sorted.
    if (keep < found.size())
        std::nth_element(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(keep), found.end(),
                         before);
    std::sort(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(keep), before);
    hits.reserve(keep);
    for (size_t i = 0; i < keep; ++i) hits.push_back(found[i].second);
    return hits;
}
