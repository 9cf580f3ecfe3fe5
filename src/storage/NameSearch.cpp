/*
 * Ranks a name against a search query into a tier, and exposes that ranking to SQL as
 * name_tier(name, literal). Each distinct name's SearchKey is built once and kept in a
 * process-wide map under one mutex, so a repeated name costs only a lookup. The map is cleared
 * whole when it reaches its cap.
 */
#include "NameSearch.h"

#include <sqlite3.h>

#include <mutex>
#include <unordered_map>

namespace {

// More names than any address book and history hold; past it the keys are built anew.
constexpr size_t kMaxKeptKeys = 200000;

std::mutex g_keysLock;
std::unordered_map<std::string, SearchKey>& Keys() {
    // The map is reached through a pointer that is never deleted, so it is never destroyed.
    static auto* keys = new std::unordered_map<std::string, SearchKey>();
    return *keys;
}

}  // namespace

namespace NameSearch {

Tier TierOf(std::string_view name, const SearchQuery& query, bool literal) {
    SearchMatch match;
    // For an empty name, an empty query or a query that is too long, match keeps its default value
    // and the switch decides from that.
    if (!name.empty() && !query.IsEmpty() && !query.IsTooLong()) {
        thread_local std::string wanted;  // keeps its capacity: no allocation per row
        wanted.assign(name.data(), name.size());
        std::lock_guard<std::mutex> lock(g_keysLock);
        auto& keys = Keys();
        auto found = keys.find(wanted);
        if (found == keys.end()) {
            // Clearing every key at the cap, rather than evicting one, keeps the map bounded with
            // no eviction order to maintain.
            if (keys.size() >= kMaxKeptKeys) keys.clear();
            found = keys.emplace(wanted, SearchKey(name)).first;
        }
        match = found->second.Match(query);
    }
    switch (match.kind) {
        case SearchMatch::Whole:
            return WholeName;
        case SearchMatch::Prefix:
            return NamePrefix;
        case SearchMatch::None:
            // A literal search keeps non-matching rows as Other instead of NotFound.
            return literal ? Other : NotFound;
        default:
            return Other;
    }
}

bool DefineTierFunction(sqlite3* db, const SearchQuery& query) {
    // The lambda captures nothing, so it converts to the plain function pointer SQLite takes. The
    // query returns as user data with no destructor, so it must outlive every use of name_tier on
    // this connection.
    auto tier = [](sqlite3_context* context, int, sqlite3_value** args) {
        const auto* q = static_cast<const SearchQuery*>(sqlite3_user_data(context));
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(args[0]));
        // A NULL name is ranked as the empty name.
        const std::string_view name(text != nullptr ? text : "",
                                    text != nullptr ? static_cast<size_t>(sqlite3_value_bytes(args[0])) : 0);
        sqlite3_result_int(context, TierOf(name, *q, sqlite3_value_int(args[1]) != 0));
    };
    return sqlite3_create_function_v2(db, "name_tier", 2, SQLITE_UTF8, const_cast<SearchQuery*>(&query), tier,
                                      nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace NameSearch
