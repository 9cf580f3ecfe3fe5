#include "search/SearchRows.h"

#include <sqlite3.h>

#include <algorithm>

#include "sqlite/Statement.h"

namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

SearchRows::Filler::Filler(std::vector<Row>& rows, std::vector<Row>& before) : rows_(rows), before_(before) {
    beforeAt_.reserve(before_.size());
    for (size_t i = 0; i < before_.size(); ++i) beforeAt_.emplace(before_[i].id, i);
}

void SearchRows::Filler::Add(int64_t id, std::string_view name,
                             std::initializer_list<std::string_view> texts) {
    Row row{id, std::string(name), SearchKey(), std::string()};
    const auto at = beforeAt_.find(id);
    if (at != beforeAt_.end() && before_[at->second].name == name) {
        row.key = std::move(before_[at->second].key);  // building a key costs more than the rest
    } else {
        row.key = SearchKey(name);
    }
    size_t length = 0;
    for (std::string_view text : texts) length += text.size() + 1;
    row.texts.reserve(length);
    for (std::string_view text : texts) {
        row.texts.append(text);
        row.texts += '\0';
    }
    for (char& c : row.texts) c = Lower(c);
    rows_.push_back(std::move(row));
}

SearchRows::SearchRows() = default;
SearchRows::~SearchRows() = default;

bool SearchRows::ReadVersion(sqlite3* db, Version& version) {
    // Under the connection's lock: no write transaction of another thread is half
    // done on it, so its change count is that of committed work.
    Sql::ConnectionLock lock(db);
    int64_t* const read[] = {&version.data, &version.schema};
    const char* const pragmas[] = {"PRAGMA data_version", "PRAGMA schema_version"};
    for (size_t i = 0; i < 2; ++i) {
        Sql::Statement stmt(db, pragmas[i]);
        if (!stmt.Ok() || sqlite3_step(stmt.Get()) != SQLITE_ROW) return false;
        *read[i] = sqlite3_column_int64(stmt.Get(), 0);
    }
    version.changes = sqlite3_total_changes64(db);
    return true;
}

bool SearchRows::Find(sqlite3* watched, const Reader& read, const SearchQuery& query,
                      const std::string& typed, size_t limit, std::vector<Found>& found) {
    found.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    // Read before the rows: a commit in between is seen by the next search.
    Version now;
    const bool versioned = watched != nullptr && ReadVersion(watched, now);
    if (!versioned || watched != watched_ || !(now == version_)) {
        // The keys of the rows read before through the same connection are reused.
        std::vector<Row> before;
        if (watched != nullptr && watched == watched_) before = std::move(rows_);
        ForgetRows();
        rows_.reserve(before.size());
        Filler filler(rows_, before);
        if (!read(filler)) {
            rows_.clear();
            return false;
        }
        if (versioned) {
            watched_ = watched;
            version_ = now;
        }
    }

    // As `like` compares: ASCII letters without case; the engine reads a pattern up
    // to a NUL, so text typed after one only asks that a text end there.
    std::string needle;
    needle.reserve(typed.size() + 1);
    for (char c : typed) needle += Lower(c);
    if (const size_t nul = needle.find('\0'); nul != std::string::npos) needle.resize(nul + 1);
    for (const Row& row : rows_) {
        if (found.size() >= limit) break;
        const bool literal =
            !needle.empty() && std::string_view(row.texts).find(needle) != std::string_view::npos;
        const NameSearch::Tier tier = NameSearch::TierOf(row.key.Match(query), literal);
        if (tier != NameSearch::NotFound) found.push_back({row.id, tier});
    }
    // Nothing is kept that was read without a connection to watch.
    if (watched_ == nullptr) rows_.clear();
    return true;
}

void SearchRows::Forget() {
    std::lock_guard<std::mutex> lock(mutex_);
    ForgetRows();
}

void SearchRows::ForgetRows() {
    rows_.clear();
    watched_ = nullptr;
    version_ = Version();
}

std::string SearchRows::IdArray(const std::vector<Found>& found) {
    std::string ids = "[";
    for (const Found& f : found) {
        if (ids.size() > 1) ids += ',';
        ids += std::to_string(f.id);
    }
    return ids + "]";
}

void SearchRows::SortById(std::vector<Found>& found) {
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.id < b.id; });
}

NameSearch::Tier SearchRows::TierOf(const std::vector<Found>& byId, int64_t id) {
    auto at =
        std::lower_bound(byId.begin(), byId.end(), id, [](const Found& f, int64_t i) { return f.id < i; });
    return at != byId.end() && at->id == id ? at->tier : NameSearch::NotFound;
}
