/*
 * Runs the statements on the address book's history table. Search opens its own short-lived
 * connection and then takes one of two paths. For a caseless search with text it asks the
 * SearchRows cache held by SqliteDB for matching ids, reads those rows and hands them out by tier
 * through NameSearch::Tiers. Any other search binds a LIKE pattern or lists the latest rows.
 * RecordCall, FillCity and Delete hold a ConnectionLock on the shared connection while their
 * statements run. Clear and Link pass their work to SqliteDB::Exec and StoreSupport::LinkHistory.
 */
#include "stores/HistoryStore.h"

#include <sqlite3.h>

#include <utility>

#include "app/ErrorLog.h"
#include "pinyin/Pinyin.h"
#include "search/NameSearch.h"
#include "search/SearchRows.h"
#include "sqlite/SqliteDB.h"
#include "stores/StoreSupport.h"

using Sql::ConnectionLock;
using Sql::LogEngineError;
using Sql::Statement;

namespace {

// The module under which statements on the shared connection are logged; Search logs under module_
// instead.
const char kSharedModule[] = "SqliteDB";
const char kNotOpen[] = "数据库没有打开";

// The history, latest call first; `?1` is the search pattern when there is one.
const char kListAll[] =
    "select id, contactId, nickName, number, city, startTime from history "
    "order by startTime desc, id desc limit 100";
// What the search box matches, for the rows kept between keystrokes (SearchRows), latest first.
const char kSearchTexts[] =
    "select id, nickName, number, spell from history order by startTime desc, id desc";
// The rows found by the search box: ?1 is a JSON array of their ids.
const char kListFound[] =
    "select id, contactId, nickName, number, city, startTime from history where id in (select value from "
    "json_each(?1)) order by startTime desc, id desc";
// How many rows Search hands out. It equals the limit 100 written into kListAll and kListLiteral,
// so these must change together.
constexpr size_t kListed = 100;
// Bytewise (the measuring baseline): the literal match alone, as the query's condition.
const char kListLiteral[] =
    "select id, contactId, nickName, number, city, startTime from history "
    "where number like ?1 escape '\\' or nickName like ?1 escape '\\' or spell "
    "like ?1 escape '\\' "
    "order by startTime desc, id desc limit 100";

// The text without the blanks around it (spaces, tabs, line breaks).
std::string Trimmed(const std::string& text) {
    // Example: "  zs\n" becomes "zs"; a text of blanks alone becomes empty, which lists the latest
    // rows.
    const char* blanks = " \t\r\n\f\v";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

HistoryStore::HistoryStore(SqliteDB& db, std::string module) : db_(db), module_(std::move(module)) {}

ReadResult HistoryStore::Search(const std::string& text,
                                const std::function<void(const HistoryListRow&)>& row,
                                Matching matching) const {
    sqlite3* db = SqliteDB::OpenShortLived(db_.GetPath(), module_);
    if (db == nullptr) return ReadResult::CannotOpen;
    // Closes the short-lived connection on every return below, including the failure paths.
    struct Closer {
        sqlite3* db;
        ~Closer() { sqlite3_close_v2(db); }
    } closer{db};
    if (matching == Matching::Bytewise)
        sqlite3_exec(db, "PRAGMA case_sensitive_like=ON;", nullptr, nullptr, nullptr);

    // The search box's text is matched in memory (SearchRows: the number, the name
    // and the pinyin as typed, or the name spelled by it); the statement reads only the
    // 100 latest rows found, which are handed on by tier.
    const std::string wanted = Trimmed(text);
    // Only a caseless search with text goes through the in-memory match; a bytewise search with
    // text uses kListLiteral.
    const bool byName = !wanted.empty() && matching == Matching::Caseless;
    std::string bound;
    std::vector<SearchRows::Found> found;
    if (byName) {
        const SearchQuery query(wanted, SearchQuery::Source::Text);
        // Fills the cache from columns 0 id, 1 nickName, 2 number and 3 spell. The texts handed
        // over are number, name and spell, and the name is also passed on its own. It returns
        // false on a step error so that Find can fail.
        const SearchRows::Reader read = [db](SearchRows::Filler& rows) {
            Statement texts(db, kSearchTexts);
            if (!texts.Ok()) return false;
            int stepped;
            while ((stepped = sqlite3_step(texts.Get())) == SQLITE_ROW) {
                rows.Add(sqlite3_column_int64(texts.Get(), 0), texts.View(1),
                         {texts.View(2), texts.View(1), texts.View(3)});
            }
            return stepped == SQLITE_DONE;
        };
        // Find is given the shared handle, while the reader uses this short-lived connection; a
        // failure is logged from the short-lived one.
        if (!db_.CacheOf<SearchRows>(SqliteDB::Cache::HistorySearch)
                 .Find(db_.Handle(), read, query, wanted, kListed, found)) {
            LogEngineError(db, module_, __LINE__);
            return ReadResult::Failed;
        }
        // No match means no rows, so Ok is returned without running a statement and `row` is never
        // called.
        if (found.empty()) return ReadResult::Ok;
        // The ids become the JSON array bound to ?1 of kListFound. found is sorted by id only
        // after the array is built, ready for the TierOf lookups below.
        bound = SearchRows::IdArray(found);
        SearchRows::SortById(found);
    } else if (!wanted.empty()) {
        bound = "%" + StoreSupport::EscapeLike(wanted) + "%";
    }
    // Empty text runs kListAll with nothing bound. A caseless search with text runs kListFound
    // with the id array. A bytewise search with text runs kListLiteral with "%text%".
    Statement stmt(db, wanted.empty() ? kListAll : byName ? kListFound : kListLiteral);
    // bound is empty only for kListAll, which has no parameter.
    if (!stmt.Ok() || (!bound.empty() && !stmt.BindText(1, bound))) {
        LogEngineError(db, module_, __LINE__);
        return ReadResult::Failed;
    }
    NameSearch::Tiers<HistoryListRow> tiers;
    HistoryListRow listed;
    int rc;
    while ((rc = sqlite3_step(stmt.Get())) == SQLITE_ROW) {
        listed.id = stmt.Int(0);
        listed.contactId = stmt.Int(1);
        listed.name = stmt.Text(2);
        listed.number = stmt.Text(3);
        listed.city = stmt.Text(4);
        listed.startTime = stmt.Text(5);
        // Outside a name search the rows already arrive in the wanted order, so they go out as
        // they are read.
        if (!byName) {
            row(listed);
            continue;
        }
        // listed is moved into its tier, and each of its fields is assigned again on the next
        // step.
        tiers.Add(SearchRows::TierOf(found, listed.id), std::move(listed));
    }
    if (rc != SQLITE_DONE) {
        LogEngineError(db, module_, __LINE__);
        return ReadResult::Failed;
    }
    // Tiered rows are handed out only after the whole result has been read, so after a step
    // failure `row` sees none of them.
    tiers.HandOut(row);
    return ReadResult::Ok;
}

bool HistoryStore::RecordCall(const std::string& name, const std::string& number, const std::string& city,
                              const std::string& startTime, const std::string& duration) const {
    sqlite3* db = db_.Handle();
    if (db == nullptr) {
        QUELMI_LOG(kSharedModule, kNotOpen);
        return false;
    }
    // The lock lasts until return, so it covers both the lookup and the write that follows.
    ConnectionLock lock(db);
    int id = 0;
    {
        Statement find(db, "select id from history where nickName=?1 and number=?2 limit 1");
        if (!find.Ok() || !find.BindTexts({&name, &number})) {
            LogEngineError(db, kSharedModule, __LINE__);
            return false;
        }
        // Only SQLITE_ROW yields an id; any other result leaves id at 0 and leads to an insert.
        if (sqlite3_step(find.Get()) == SQLITE_ROW) id = find.Int(0);
    }
    if (id >= 1) {
        Statement update(db, "update history set startTime=?1, duration=?2 where id=?3");
        if (!update.Ok() || !update.BindTexts({&startTime, &duration}) || !update.BindInt(3, id) ||
            sqlite3_step(update.Get()) != SQLITE_DONE) {
            LogEngineError(db, kSharedModule, __LINE__);
            return false;
        }
        return true;
    }
    int contactId = 0;
    {
        Statement owner(db, "select id from contact where nickName=?1 limit 1");
        // A failed or empty lookup leaves contactId at 0, and the row is stored unlinked without
        // anything being logged.
        if (owner.Ok() && owner.BindText(1, name) && sqlite3_step(owner.Get()) == SQLITE_ROW)
            contactId = owner.Int(0);
    }
    // Stored as the spell column, which kSearchTexts reads back for the search box.
    const std::string spell = SpellName(name);
    Statement insert(db,
                     "insert into history(contactId, nickName, number, spell, city, startTime, duration) "
                     "values(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    // contactId goes to ?1 and the six texts are bound from ?2, in the order of the column list.
    if (!insert.Ok() || !insert.BindInt(1, contactId) ||
        !insert.BindTexts({&name, &number, &spell, &city, &startTime, &duration}, 2) ||
        sqlite3_step(insert.Get()) != SQLITE_DONE) {
        LogEngineError(db, kSharedModule, __LINE__);
        return false;
    }
    return true;
}

bool HistoryStore::FillCity(const std::string& name, const std::string& number,
                            const std::string& city) const {
    sqlite3* db = db_.Handle();
    if (db == nullptr) {
        QUELMI_LOG(kSharedModule, kNotOpen);
        return false;
    }
    ConnectionLock lock(db);
    // The condition city='' fills only rows that have no city yet, so a stored city is never
    // overwritten. Matching no row still counts as success.
    Statement fill(db, "update history set city=?1 where nickName=?2 and number=?3 and city=''");
    if (!fill.Ok() || !fill.BindTexts({&city, &name, &number}) || sqlite3_step(fill.Get()) != SQLITE_DONE) {
        LogEngineError(db, kSharedModule, __LINE__);
        return false;
    }
    return true;
}

bool HistoryStore::Delete(int contactId, const std::string& number) const {
    sqlite3* db = db_.Handle();
    if (db == nullptr) {
        QUELMI_LOG(kSharedModule, kNotOpen);
        return false;
    }
    ConnectionLock lock(db);
    // Deleting no row still counts as success.
    Statement remove(db, "delete from history where contactId=?1 and number=?2");
    if (!remove.Ok() || !remove.BindInt(1, contactId) || !remove.BindText(2, number) ||
        sqlite3_step(remove.Get()) != SQLITE_DONE) {
        LogEngineError(db, kSharedModule, __LINE__);
        return false;
    }
    return true;
}

bool HistoryStore::Clear() const {
    // Runs on the shared connection; any logging is left to SqliteDB::Exec.
    return db_.Exec("delete from history");
}

bool HistoryStore::Link(int contactId, const std::string& name, const std::string& spell,
                        const std::vector<std::string>& numbers) const {
    sqlite3* db = db_.Handle();
    if (db == nullptr) {
        QUELMI_LOG(kSharedModule, kNotOpen);
        return false;
    }
    // This function only checks that the connection is open; the statements belong to
    // StoreSupport::LinkHistory.
    return StoreSupport::LinkHistory(db, contactId, name, spell, numbers, kSharedModule);
}
