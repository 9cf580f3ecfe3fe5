/*
 * Builds two pinyin indexes, one over contact rows and one over history rows, and answers dial-pad
 * digits by merging the best hits of both. Build keeps the rows and adds each one under its place
 * in its list, so a hit's id leads straight back to its row. Search therefore needs a Build over
 * the same rows to have run first.
 */
#include "search/DialSearch.h"

#include <algorithm>

void DialSearch::Build(DialSearchRows rows) {
    contacts_ = std::move(rows.contacts);
    history_ = std::move(rows.history);
    // Both indexes are emptied before adding again; otherwise ids from the previous build would
    // point into lists that have been replaced.
    contactIndex_.Clear();
    historyIndex_.Clear();
    // Ids of the index are places in the lists.
    for (size_t i = 0; i < contacts_.size(); ++i)
        contactIndex_.Add(static_cast<int64_t>(i), contacts_[i].name, contacts_[i].numbers);
    for (size_t i = 0; i < history_.size(); ++i)
        historyIndex_.Add(static_cast<int64_t>(i), history_[i].name, history_[i].numbers);
}

std::vector<DialSearch::Result> DialSearch::Search(std::string_view digits, size_t limit) const {
    std::vector<Result> results;
    const SearchQuery query(digits, SearchQuery::Source::Keypad);
    // An empty query or a zero limit returns at once, with no index searched.
    if (query.IsEmpty() || limit == 0) return results;
    // Enough of each list to fill `limit` after numbers shown twice are dropped.
    const auto contactHits = contactIndex_.Search(query, limit * 2);
    const auto historyHits = historyIndex_.Search(query, limit * 2);
    auto toResult = [](const std::vector<DialSearchRow>& rows, const PinyinSearchIndex::Hit& hit,
                       bool contact) {
        const DialSearchRow& row = rows[static_cast<size_t>(hit.id)];
        // A name that matched calls the row's first number.
        const size_t n = hit.number >= 0 ? static_cast<size_t>(hit.number) : 0;
        return Result{row.name, n < row.numbers.size() ? row.numbers[n] : std::string(), contact,
                      hit.number >= 0, hit.match};
    };
    size_t c = 0, h = 0;
    // This merges two lists that are each sorted best first. At equal matches the contact is
    // taken, because !(history < contact) holds; for example, a Prefix at position 0 in both lists
    // gives the contact first.
    while (results.size() < limit && (c < contactHits.size() || h < historyHits.size())) {
        const bool takeContact = h >= historyHits.size() ||
                                 (c < contactHits.size() && !(historyHits[h].match < contactHits[c].match));
        Result next = takeContact ? toResult(contacts_, contactHits[c++], true)
                                  : toResult(history_, historyHits[h++], false);
        // A hit that leaves no number to call is skipped and does not count toward the limit.
        if (next.number.empty()) continue;
        // A number held by both a contact and a history row shows once, under whichever came
        // first, which is the better or equal match.
        const bool shown = std::any_of(results.begin(), results.end(),
                                       [&](const Result& r) { return r.number == next.number; });
        if (!shown) results.push_back(std::move(next));
    }
    return results;
}
