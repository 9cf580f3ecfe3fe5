// libFuzzer harness for the search matcher: a name and a query of any bytes, typed
// into a search box and on the keypad, against the name and as a number.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pinyin/PinyinSearch.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte cuts the rest into a name and a query.
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t cut = data[0] % (rest.size() + 1);
    const std::string name = rest.substr(0, cut), typed = rest.substr(cut);

    const SearchKey key(name);
    for (auto source : {SearchQuery::Source::Text, SearchQuery::Source::Keypad}) {
        const SearchQuery query(typed, source);
        const SearchMatch m = key.Match(query);
        Require(!m.Found() || (!query.IsEmpty() && !query.IsTooLong()));
        MatchNumber(name, query);
    }
    // A name typed as it is finds itself, unless it is too long to type.
    const SearchQuery itself(name, SearchQuery::Source::Text);
    if (!name.empty() && !itself.IsTooLong()) Require(key.Match(itself).Found());
    return 0;
}
