/*
 * Runs every statement on the contact table for a store that either borrows a shared SqliteDB
 * connection or holds its own; Path, Connection and Rows choose between the two. Writes take the
 * connection's lock, open a transaction, run their statements, relink call history through
 * StoreSupport and then commit, so any early return leaves the transaction uncommitted. Search and
 * Names instead walk many rows on a fresh short-lived connection to the same file. Search keeps
 * its in-memory match rows in SearchRows, which is shared per SqliteDB or owned by this store.
 */
#include "stores/ContactStore.h"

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
using Sql::Transaction;

namespace {

const char kSharedModule[] = "SqliteDB";
const char kNotOpen[] = "数据库没有打开";
// The seeded customer-service contact, which Names leaves out.
const int kSeededId = 1;

// The columns the list reads, in this order.
const char kSelectList[] = "select id, nickName, defaultPhone, defaultCity from contact";
// What the search box matches, for the rows kept between keystrokes (SearchRows).
const char kSearchTexts[] = "select id, nickName, phone1, phone2, phone3, phone4, phone5, spell from contact";
// The rows found by the search box: ?1 is a JSON array of their ids.
const char kFoundIds[] = " where id in (select value from json_each(?1))";
// Appended only for SpellPrefix; its parameter is the text passed through StoreSupport::EscapeLike
// plus "%", so text "zh" binds as "zh%" and matches every spell beginning with zh.
const char kMatchSpellPrefix[] = " where spell like ?1 escape '\\'";

// Opens a short-lived connection to the file; a new connection starts with an
// empty page cache, so reading the file through a mapping spares it a read call
// per page.
sqlite3* OpenForReading(const std::string& path, const std::string& module) {
    sqlite3* db = SqliteDB::OpenShortLived(path, module);
    if (db != nullptr) sqlite3_exec(db, "PRAGMA mmap_size=67108864;", nullptr, nullptr, nullptr);
    return db;
}

// Closes its connection on every return path of Search and Names; a null db is allowed, so the
// open failure can be tested after construction.
struct ShortLived {
    sqlite3* db;
    ~ShortLived() {
        if (db != nullptr) sqlite3_close_v2(db);
    }
};

// Binds the ten slot columns phone1, city1, ..., phone5, city5 to ?first...
bool BindSlots(Statement& stmt, const ContactNumbers& numbers, int first) {
    // With first = 3, phone1 binds to ?3 and city1 to ?4, on through phone5 at ?11 and city5 at
    // ?12; the first failed bind stops the loop.
    for (size_t slot = 0; slot < numbers.phones.size(); ++slot) {
        if (!stmt.BindTexts({&numbers.phones[slot], &numbers.cities[slot]}, first + 2 * int(slot)))
            return false;
    }
    return true;
}

// All five slots in slot order, empty ones included.
std::vector<std::string> NumberList(const ContactNumbers& numbers) {
    return std::vector<std::string>(numbers.phones.begin(), numbers.phones.end());
}

}  // namespace

// Shared mode: own_ stays null and ownRows_ empty, because Rows uses the SqliteDB's ContactSearch
// cache.
ContactStore::ContactStore(SqliteDB& db, std::string module) : shared_(&db), module_(std::move(module)) {}

// An empty path opens nothing: own_ stays null, so Connection logs the closed connection and every
// write fails.
ContactStore::ContactStore(const std::string& path, std::string module)
    : own_(path.empty() ? nullptr : SqliteDB::OpenShortLived(path, module)),
      path_(path),
      module_(std::move(module)),
      ownRows_(std::make_unique<SearchRows>()) {}

// Only the store's own connection is closed; a shared one stays with its SqliteDB.
ContactStore::~ContactStore() {
    if (own_ != nullptr) sqlite3_close_v2(own_);
}

const std::string& ContactStore::Path() const {
    // The short-lived reads open this file, the shared connection's path or the one given.
    return shared_ != nullptr ? shared_->GetPath() : path_;
}

// Writes fetch the handle here so that a closed connection is logged; the lookups below read the
// handle directly and fail without logging.
sqlite3* ContactStore::Connection() const {
    sqlite3* db = shared_ != nullptr ? shared_->Handle() : own_;
    if (db == nullptr) QUELMI_LOG(kSharedModule, kNotOpen);
    return db;
}

SearchRows& ContactStore::Rows() const {
    return shared_ != nullptr ? shared_->CacheOf<SearchRows>(SqliteDB::Cache::ContactSearch) : *ownRows_;
}

ReadResult ContactStore::Search(const std::string& text, Match match,
                                const std::function<void(const ContactListRow&)>& row, Order order) const {
    const ShortLived connection{OpenForReading(Path(), module_)};
    if (connection.db == nullptr) return ReadResult::CannotOpen;

    // The search box's text is matched in memory (SearchRows: the name, the numbers
    // and the pinyin as typed, or the name spelled by it); the statement reads only
    // the rows found, in list order, and they are handed on by tier. The index letter
    // and the empty text are answered by the statement alone.
    const bool byName = !text.empty() && match == Match::Anywhere;
    std::string sql = kSelectList;
    std::string bound;
    std::vector<SearchRows::Found> found;
    if (byName) {
        const SearchQuery query(text, SearchQuery::Source::Text);
        // Find calls this reader when SearchRows must be filled; it feeds each row's id, its name
        // and seven match texts (name, five phones, spell) from the short-lived connection.
        const SearchRows::Reader read = [&](SearchRows::Filler& rows) {
            Statement texts(connection.db, kSearchTexts);
            if (!texts.Ok()) return false;
            int stepped;
            while ((stepped = sqlite3_step(texts.Get())) == SQLITE_ROW) {
                rows.Add(sqlite3_column_int64(texts.Get(), 0), texts.View(1),
                         {texts.View(1), texts.View(2), texts.View(3), texts.View(4), texts.View(5),
                          texts.View(6), texts.View(7)});
            }
            // Anything other than SQLITE_DONE after the last row counts as a failed fill.
            return stepped == SQLITE_DONE;
        };
        // SIZE_MAX puts no cap on the ids found; the handle passed is the store's long-lived one,
        // not the short-lived connection.
        if (!Rows().Find(shared_ != nullptr ? shared_->Handle() : own_, read, query, text, SIZE_MAX, found)) {
            LogEngineError(connection.db, module_, __LINE__);
            return ReadResult::Failed;
        }
        // Nothing matched: Ok, with no row handed out and no statement run.
        if (found.empty()) return ReadResult::Ok;
        sql += kFoundIds;
        // The ids are bound as a JSON array for json_each before found is sorted by id, the order
        // TierOf later searches it in.
        bound = SearchRows::IdArray(found);
        SearchRows::SortById(found);
    } else if (!text.empty()) {
        sql += kMatchSpellPrefix;
        bound = StoreSupport::EscapeLike(text) + "%";
    }
    // The ORDER BY clause goes last, after any WHERE clause added above.
    sql += order == Order::Binary ? " order by nickName COLLATE BINARY" : " order by nickName COLLATE PINYIN";

    Statement stmt(connection.db, sql);
    if (!stmt.Ok() || (!bound.empty() && !stmt.BindText(1, bound))) {
        LogEngineError(connection.db, module_, __LINE__);
        return ReadResult::Failed;
    }
    // Rows are collected rather than handed on at once, so that all whole-name matches can precede
    // the others while each tier keeps the statement's order.
    NameSearch::Tiers<ContactListRow> tiers;  // the rows found, put in tiers
    ContactListRow listed;
    int stepped;
    while ((stepped = sqlite3_step(stmt.Get())) == SQLITE_ROW) {
        // All four fields are set on every row, so moving listed into tiers below leaves nothing
        // stale for the next row.
        listed.id = stmt.Int(0);
        listed.name = stmt.Text(1);
        listed.defaultPhone = stmt.Text(2);
        listed.defaultCity = stmt.Text(3);
        if (!byName) {
            row(listed);
            continue;
        }
        // TierOf finds the row's tier in found by its id.
        tiers.Add(SearchRows::TierOf(found, listed.id), std::move(listed));
    }
    if (stepped != SQLITE_DONE) {
        LogEngineError(connection.db, module_, __LINE__);
        return ReadResult::Failed;
    }
    // Without byName nothing was added, so this hands out nothing.
    tiers.HandOut(row);
    return ReadResult::Ok;
}

ReadResult ContactStore::Names(std::vector<std::string>& names) const {
    const ShortLived connection{SqliteDB::OpenShortLived(Path(), module_)};
    if (connection.db == nullptr) return ReadResult::CannotOpen;
    // id>1 leaves out the seeded contact; names are appended to whatever the vector already holds.
    Statement stmt(connection.db, "select nickName from contact where id>?1");
    if (!stmt.Ok() || !stmt.BindInt(1, kSeededId)) {
        LogEngineError(connection.db, module_, __LINE__);
        return ReadResult::Failed;
    }
    int stepped;
    while ((stepped = sqlite3_step(stmt.Get())) == SQLITE_ROW) names.push_back(stmt.Text(0));
    if (stepped != SQLITE_DONE) {
        LogEngineError(connection.db, module_, __LINE__);
        return ReadResult::Failed;
    }
    return ReadResult::Ok;
}

std::optional<ContactRecord> ContactStore::Load(int id) const {
    // Reads the handle directly, so a closed connection gives none without the not-open log.
    sqlite3* db = shared_ != nullptr ? shared_->Handle() : own_;
    if (db == nullptr) return std::nullopt;  // a page on a closed connection shows empty texts
    Statement stmt(
        db,
        "select nickName, defaultPhone, phone1, city1, phone2, city2, phone3, city3, phone4, city4, "
        "phone5, city5 from contact where id=?1 limit 1");
    if (!stmt.Ok() || !stmt.BindInt(1, id)) {
        LogEngineError(db, kSharedModule, __LINE__);
        return std::nullopt;
    }
    const int rc = sqlite3_step(stmt.Get());
    if (rc != SQLITE_ROW) {
        // A missing row is a plain none; only an engine error is logged.
        if (rc != SQLITE_DONE) LogEngineError(db, kSharedModule, __LINE__);
        return std::nullopt;
    }
    ContactRecord record;
    record.id = id;
    record.name = stmt.Text(0);
    record.defaultPhone = stmt.Text(1);
    for (int slot = 0; slot < 5; ++slot) {
        record.numbers.phones[size_t(slot)] = stmt.Text(2 + 2 * slot);
        record.numbers.cities[size_t(slot)] = stmt.Text(3 + 2 * slot);
    }
    return record;
}

int ContactStore::FindByName(const std::string& name) const {
    sqlite3* db = shared_ != nullptr ? shared_->Handle() : own_;
    if (db == nullptr) return 0;
    Statement stmt(db, "select id from contact where nickName=?1 limit 1");
    // Failures give 0, the same as a missing name, and are not logged.
    if (!stmt.Ok() || !stmt.BindText(1, name)) return 0;
    return sqlite3_step(stmt.Get()) == SQLITE_ROW ? stmt.Int(0) : 0;
}

std::optional<NumberOwner> ContactStore::FindByNumber(const std::string& number) const {
    sqlite3* db = shared_ != nullptr ? shared_->Handle() : own_;
    if (db == nullptr) return std::nullopt;
    Statement stmt(db,
                   "select id, nickName, phone1, city1, phone2, city2, phone3, city3, phone4, city4, phone5, "
                   "city5 from contact where phone1=?1 or phone2=?1 or phone3=?1 or phone4=?1 or phone5=?1 "
                   "limit 1");
    if (!stmt.Ok() || !stmt.BindText(1, number) || sqlite3_step(stmt.Get()) != SQLITE_ROW)
        return std::nullopt;
    NumberOwner owner;
    owner.id = stmt.Int(0);
    // A row with an id below 1 is treated as having no owner.
    if (owner.id < 1) return std::nullopt;
    owner.name = stmt.Text(1);
    // The city is the one beside the first slot equal to number.
    for (int slot = 0; slot < 5; ++slot) {
        if (stmt.Text(2 + 2 * slot) == number) {
            owner.city = stmt.Text(3 + 2 * slot);
            break;
        }
    }
    return owner;
}

int ContactStore::PhoneCount(const std::string& name) const {
    sqlite3* db = shared_ != nullptr ? shared_->Handle() : own_;
    if (db == nullptr) return 0;
    Statement stmt(db,
                   "select phone1, phone2, phone3, phone4, phone5 from contact where nickName=?1 limit 1");
    if (!stmt.Ok() || !stmt.BindText(1, name) || sqlite3_step(stmt.Get()) != SQLITE_ROW) return 0;
    int count = 0;
    for (int slot = 0; slot < 5; ++slot) {
        // Columns 0 to 4 here are phone1 to phone5: phones "a", "", "c", "", "" count 2.
        if (!stmt.Text(slot).empty()) ++count;
    }
    return count;
}

int ContactStore::Add(const std::string& name, const ContactNumbers& numbers) const {
    sqlite3* db = Connection();
    if (db == nullptr) return 0;
    const std::string spell = SpellName(name);
    const std::string group = "user";
    ConnectionLock lock(db);
    Transaction transaction(db, kSharedModule);
    if (!transaction.Begun()) return 0;
    Statement insert(db,
                     "insert into contact (defaultCity, defaultPhone, phone1, city1, phone2, city2, phone3, "
                     "city3, phone4, city4, phone5, city5, userGroup, nickName, spell) "
                     "values(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)");
    // ?1 and ?2 copy the first slot's city and phone as the default, BindSlots fills ?3 to ?12,
    // and group, name and spell take ?13 to ?15.
    if (!insert.Ok() || !insert.BindTexts({&numbers.cities[0], &numbers.phones[0]}) ||
        !BindSlots(insert, numbers, 3) || !insert.BindTexts({&group, &name, &spell}, 13) ||
        sqlite3_step(insert.Get()) != SQLITE_DONE) {
        LogEngineError(db, kSharedModule, __LINE__);
        return 0;
    }
    // Read on the same connection right after the insert, still inside the transaction.
    const int id = static_cast<int>(sqlite3_last_insert_rowid(db));
    // When linking or the commit fails, the insert is never committed, and 0 is returned instead
    // of the id.
    if (!StoreSupport::LinkHistory(db, id, name, spell, NumberList(numbers), kSharedModule) ||
        !transaction.Commit()) {
        return 0;
    }
    return id;
}

bool ContactStore::AddNumber(int id, const std::string& name, const std::string& number,
                             const std::string& city) const {
    sqlite3* db = Connection();
    if (db == nullptr) return false;
    if (number.empty()) return true;  // nothing to add, and it must not blank out the fifth number
    ConnectionLock lock(db);
    Transaction transaction(db, kSharedModule);
    if (!transaction.Begun()) return false;
    size_t slot = 4;  // all five taken: the fifth is overwritten
    bool takesDefault = false;
    {
        Statement read(
            db, "select phone1, phone2, phone3, phone4, phone5, defaultPhone from contact where id=?1");
        if (!read.Ok() || !read.BindInt(1, id)) {
            LogEngineError(db, kSharedModule, __LINE__);
            return false;
        }
        const int rc = sqlite3_step(read.Get());
        if (rc != SQLITE_ROW) {
            if (rc != SQLITE_DONE) LogEngineError(db, kSharedModule, __LINE__);
            return false;  // no such contact
        }
        bool held = false;
        bool emptyFound = false;
        // Example: phones "a", "", "c", "", "" with number "x" pick slot 1; the loop still scans
        // all five so a later match sets held.
        for (int i = 0; i < 5; ++i) {
            const std::string phone = read.Text(i);
            if (phone == number) held = true;
            if (!emptyFound && phone.empty()) {
                slot = size_t(i);
                emptyFound = true;
            }
        }
        // Slot 5 means no column is written, even when an empty slot was found.
        if (held) slot = 5;  // already there: only the history is linked
        // The first slot, or an overwritten one that held the default: the new number is the default.
        takesDefault =
            slot == 0 || (slot < 5 && !read.Text(int(slot)).empty() && read.Text(int(slot)) == read.Text(5));
    }
    if (slot < 5) {
        // The column name is built only from the digit slot + 1, 1 to 5 here, so it is always one
        // of the ten slot columns.
        const std::string n = std::to_string(slot + 1);
        std::string sql = "update contact set [phone" + n + "]=?1, [city" + n + "]=?2";
        if (takesDefault) sql += ", [defaultPhone]=?1, [defaultCity]=?2";
        sql += " where id=?3";
        Statement update(db, sql);
        if (!update.Ok() || !update.BindTexts({&number, &city}) || !update.BindInt(3, id) ||
            sqlite3_step(update.Get()) != SQLITE_DONE) {
            LogEngineError(db, kSharedModule, __LINE__);
            return false;
        }
    }
    const std::string spell = SpellName(name);
    return StoreSupport::LinkHistory(db, id, name, spell, {number}, kSharedModule) && transaction.Commit();
}

bool ContactStore::Update(int id, const std::string& name, const ContactNumbers& numbers,
                          int defaultSlot) const {
    // A default slot without a number never becomes the default: number 1 does.
    const size_t slot = defaultSlot >= 0 && defaultSlot < 5 && !numbers.phones[size_t(defaultSlot)].empty()
                            ? size_t(defaultSlot)
                            : 0;
    return Rewrite(id, name, numbers, slot, true);
}

bool ContactStore::ReplaceNumbers(int id, const std::string& name, const ContactNumbers& numbers) const {
    // rename false keeps the stored name and spell; name is still used to relink history.
    return Rewrite(id, name, numbers, 0, false);
}

bool ContactStore::Rewrite(int id, const std::string& name, const ContactNumbers& numbers, size_t slot,
                           bool rename) const {
    sqlite3* db = Connection();
    if (db == nullptr) return false;
    const std::string spell = SpellName(name);
    ConnectionLock lock(db);
    Transaction transaction(db, kSharedModule);
    if (!transaction.Begun()) return false;
    std::string sql =
        "update contact set [defaultCity]=?1, [defaultPhone]=?2, [phone1]=?3, [city1]=?4, "
        "[phone2]=?5, [city2]=?6, [phone3]=?7, [city3]=?8, [phone4]=?9, [city4]=?10, "
        "[phone5]=?11, [city5]=?12";
    // ?15 holds the id whether or not ?13 and ?14 are used, so placeholder numbers never shift.
    if (rename) sql += ", [nickName]=?13, [spell]=?14";
    sql += " where id=?15";
    Statement update(db, sql);
    // The default columns copy the chosen slot: slot 2 writes phones[2] and cities[2] as
    // defaultPhone and defaultCity.
    if (!update.Ok() || !update.BindTexts({&numbers.cities[slot], &numbers.phones[slot]}) ||
        !BindSlots(update, numbers, 3) || (rename && !update.BindTexts({&name, &spell}, 13)) ||
        !update.BindInt(15, id) || sqlite3_step(update.Get()) != SQLITE_DONE) {
        LogEngineError(db, kSharedModule, __LINE__);
        return false;
    }
    if (sqlite3_changes(db) == 0) return false;  // no such contact (deleted meanwhile): nothing saved
    // History is detached and then linked again from all five new numbers in the same transaction,
    // so a failure in either step commits nothing.
    return StoreSupport::DetachHistory(db, id, kSharedModule) &&
           StoreSupport::LinkHistory(db, id, name, spell, NumberList(numbers), kSharedModule) &&
           transaction.Commit();
}

bool ContactStore::Delete(int id) const {
    sqlite3* db = Connection();
    if (db == nullptr) return false;
    ConnectionLock lock(db);
    Transaction transaction(db, kSharedModule);
    if (!transaction.Begun()) return false;
    Statement remove(db, "delete from contact where id=?1");
    // Deleting an id with no row still succeeds, and history detaching runs anyway.
    if (!remove.Ok() || !remove.BindInt(1, id) || sqlite3_step(remove.Get()) != SQLITE_DONE) {
        LogEngineError(db, kSharedModule, __LINE__);
        return false;
    }
    return StoreSupport::DetachHistory(db, id, kSharedModule) && transaction.Commit();
}
