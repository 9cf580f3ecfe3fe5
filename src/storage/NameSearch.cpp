#include "NameSearch.h"

#include <mutex>
#include <unordered_map>

namespace {

// More names than any address book and history hold; past it the keys are built anew.
constexpr size_t kMaxKeptKeys = 200000;

std::mutex g_keysLock;
std::unordered_map<std::string, SearchKey>& Keys() {
    static auto* keys = new std::unordered_map<std::string, SearchKey>();
    return *keys;
}

}  // namespace

namespace NameSearch {

Tier TierOf(const std::string& name, const SearchQuery& query, bool literal) {
    SearchMatch match;
    if (!name.empty() && !query.IsEmpty() && !query.IsTooLong()) {
        std::lock_guard<std::mutex> lock(g_keysLock);
        auto& keys = Keys();
        auto found = keys.find(name);
        if (found == keys.end()) {
            if (keys.size() >= kMaxKeptKeys) keys.clear();
            found = keys.emplace(name, SearchKey(name)).first;
        }
        match = found->second.Match(query);
    }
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
