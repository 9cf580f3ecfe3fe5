/*
 * Maps a SearchKey match kind to a search box tier, letting a literal hit place an unmatched name
 * in Other.
 */
#include "search/NameSearch.h"

namespace NameSearch {

Tier TierOf(const SearchMatch& match, bool literal) {
    switch (match.kind) {
        case SearchMatch::Whole:
            return WholeName;
        case SearchMatch::Prefix:
            return NamePrefix;
        case SearchMatch::None:
            return literal ? Other : NotFound;
        default:
            return Other;
    }
}

}  // namespace NameSearch
