#pragma once

#include <vector>

#include "pinyin/PinyinSearch.h"

// What the contacts and history search boxes add to their literal (LIKE) match:
// a row whose name a SearchKey matches (initials, mixed forms, either reading of a
// surname) is found as well, and the rows are put in tiers: names matched whole
// ("zs", "zhangsan", "张三" for 张三), then names matched from their beginning ("zh",
// "zsa", "张" for 张三丰), then every other found row (a later syllable, inside
// the name or its spelling, a number), each tier in the store's own list order.
namespace NameSearch {

enum Tier { WholeName = 0, NamePrefix = 1, Other = 2, NotFound = 3 };

// The tier of a row whose name's SearchKey gave `match`; `literal` says whether the
// row holds the typed text as it is (in its name, its spelling or a number). NotFound
// when neither matched.
Tier TierOf(const SearchMatch& match, bool literal);

// Rows collected per tier, handed on in tier order, each tier in the order added.
template <typename Row>
class Tiers {
public:
    void Add(Tier tier, Row row) {
        if (tier != NotFound) tiers_[tier].push_back(std::move(row));
    }
    size_t Size() const { return tiers_[0].size() + tiers_[1].size() + tiers_[2].size(); }
    template <typename Sink>
    void HandOut(const Sink& sink) const {
        for (const std::vector<Row>& tier : tiers_) {
            for (const Row& row : tier) sink(row);
        }
    }

private:
    std::vector<Row> tiers_[3];
};

}  // namespace NameSearch
