#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pinyin/PinyinSearch.h"
#include "search/DialSearchSource.h"

// The dial pad's search over contacts and recent numbers: keypad digits found in a
// number, or spelling a name's pinyin or initials on the keys' letters. Built once
// from the rows (the keys take a while for 20,000 rows: build it off the GUI thread);
// Search only reads, so it may run on any one thread at a time after Build.
class DialSearch {
public:
    struct Result {
        std::string name;    // empty for a history number called without a name
        std::string number;  // the number a click calls
        bool contact = false;
        bool byNumber = false;  // the digits were found in the number (not spelled by the name)
        SearchMatch match;
    };

    void Build(DialSearchRows rows);
    size_t ContactCount() const { return contacts_.size(); }
    size_t HistoryCount() const { return history_.size(); }

    // The best `limit` rows for the typed digits, best first; at equal matches contacts
    // (in PINYIN order) come before history (newest first). Each number shows once.
    std::vector<Result> Search(std::string_view digits, size_t limit) const;

private:
    std::vector<DialSearchRow> contacts_, history_;
    PinyinSearchIndex contactIndex_, historyIndex_;
};
