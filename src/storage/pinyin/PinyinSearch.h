#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Finding contacts and history rows by what the user types: characters, full pinyin,
// pinyin initials and mixed forms ("zs", "zsan", "zhangs", "ZS" all find 张三), digits
// of a number, and keypad digits that spell a name on the letters of the keys
// (2 ABC, 3 DEF, 4 GHI, 5 JKL, 6 MNO, 7 PQRS, 8 TUV, 9 WXYZ: "94" and "97" find 张三).
// Surname characters are found under both readings (单 under shan and dan).
//
// Each row's SearchKey is built once (when the row is loaded or saved); each
// keystroke builds one SearchQuery and matches it against the keys in memory, without
// allocating. What the user typed is always text: "%", "_" and quotes match only
// themselves.
//
// A store keeps one PinyinSearchIndex per list (contacts in PINYIN order with their
// five numbers; history rows by time with their number), fills it when it loads its
// rows and again after a change, and answers a search box or the dial pad with
// Search. An empty query finds nothing: listing every row is the store's own query.
// Search only reads the index, so it may run on a worker thread while no Add or Clear
// runs.

// What the user typed, prepared once per keystroke.
class SearchQuery {
public:
    enum class Source {
        Text,    // a search box: characters, pinyin, initials, digits of numbers
        Keypad,  // the dial pad: digits, matched against numbers and spelled on the keys
    };
    // Queries longer than this (in characters) match nothing: no name or number is that long.
    static constexpr size_t kMaxLength = 64;

    SearchQuery(std::string_view typedUtf8, Source source);

    Source GetSource() const { return source_; }
    bool IsEmpty() const { return literal_.empty(); }
    bool IsTooLong() const { return tooLong_; }
    // The typed text with ASCII letters lower-cased; matched only literally.
    const std::string& Literal() const { return literal_; }

private:
    friend class SearchKey;
    friend struct SearchMatcher;
    Source source_;
    bool tooLong_ = false;
    std::string literal_;          // ASCII lower-cased, otherwise as typed
    std::vector<uint32_t> units_;  // what spells against a name: no blanks or apostrophes
    uint64_t mask_ = 0;            // the ASCII letters and digits units_ holds
};

// How a row matched; smaller sorts first.
struct SearchMatch {
    enum Kind : uint8_t {
        Whole = 0,      // every syllable or word of the name, each in full, by its initial or by a
                        // prefix ("zs", "zsa", "zhangsan" for 张三); or the whole number
        Prefix = 1,     // from the first syllable or word of the name, or the first digit of a number
        WordStart = 2,  // from a later syllable or word ("san" or "s" for 张三)
        Inside = 3,     // anywhere else in the name, its spelling or a number
        None = 4,
    };
    Kind kind = None;
    uint8_t position = 0;  // the syllable or word, or the byte, where the match starts

    bool Found() const { return kind != None; }
    bool operator<(const SearchMatch& o) const {
        return kind != o.kind ? kind < o.kind : position < o.position;
    }
    bool operator==(const SearchMatch& o) const { return kind == o.kind && position == o.position; }
};

// A name prepared for searching: its syllables and words, their keypad digits, its
// spelling. Names hold at most kMaxUnits syllables and words for the spelled matches.
class SearchKey {
public:
    static constexpr size_t kMaxUnits = 32;

    SearchKey() = default;
    explicit SearchKey(std::string_view nameUtf8);

    SearchMatch Match(const SearchQuery& query) const;

private:
    friend struct SearchMatcher;
    struct Unit {
        uint32_t codePoint;  // a character that is not ASCII; 0 for a word or digit run
        uint16_t offset[2];  // readings in letters_ / digits_
        uint8_t length[2];
        uint8_t readings;  // 0 (a character without a reading), 1 or 2 (a surname)
    };
    std::string name_;     // the name, ASCII lower-cased
    std::string spell_;    // SpellName of the name, lower-cased
    std::string letters_;  // the readings, lower-case
    std::string digits_;   // the same on the keypad's digits
    std::vector<Unit> units_;
    uint64_t mask_ = 0;            // the ASCII letters and digits of name_, spell_ and letters_
    uint64_t keypadMask_ = 0;      // the digits of digits_
    uint64_t initials_ = 0;        // the first letter or digit of every reading
    uint64_t keypadInitials_ = 0;  // the same on the keypad
};

// How a number matches a query: digits the number contains (a search box's text is
// taken literally; the keypad's digits are digits).
SearchMatch MatchNumber(std::string_view number, const SearchQuery& query);

// Rows held in memory for searching, in the order a store lists them (contacts in
// PINYIN order, history by time): Search returns the best matches, ties in that order.
class PinyinSearchIndex {
public:
    struct Hit {
        int64_t id;
        SearchMatch match;
        int8_t number;  // the index of the matching number, or -1 when the name matched best
    };

    void Add(int64_t id, std::string_view nameUtf8, std::vector<std::string> numbers);
    void Clear() { rows_.clear(); }
    size_t Size() const { return rows_.size(); }

    // The best `limit` rows, best first; nothing for an empty or too long query.
    std::vector<Hit> Search(const SearchQuery& query, size_t limit) const;

private:
    struct Row {
        int64_t id;
        SearchKey key;
        std::vector<std::string> numbers;
    };
    std::vector<Row> rows_;
};
