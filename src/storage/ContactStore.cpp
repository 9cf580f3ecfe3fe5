/*
 * Writes contact rows, and detaches history rows, through the SQLite connection that ContactWriter
 * holds. Every write goes through Run, which binds the caller's strings as ?1, ?2 and so on, in
 * the order of a pointer list, and steps once under the connection's mutex. Insert and both
 * updates build that list as default city, default phone, the ten slot texts and then their own
 * extra columns, matching the placeholders in their SQL. FindByName reads without Run and reports
 * any failure as 0.
 */
#include "ContactWriter.h"

#include <sqlite3.h>

#include <vector>

#include "ErrorLog.h"

namespace {

const char kModule[] = "SqliteDB";
const char kNotOpen[] = "数据库没有打开";

// Prepares `sql`, binds the texts to ?1.. in order and steps it once; logs and
// returns false on failure. `rowId`, when given, receives the id of an inserted
// row (read while the connection is held, so another thread's insert cannot
// intervene).
bool Run(sqlite3* db, const char* sql, const std::vector<const std::string*>& texts,
         sqlite3_int64* rowId = nullptr) {
    if (db == nullptr) {
        QUELMI_LOG(kModule, kNotOpen);
        return false;
    }
    // Holding the connection mutex across prepare, step and errmsg keeps the logged message the
    // one from this statement.
    sqlite3_mutex* mutex = sqlite3_db_mutex(db);
    sqlite3_mutex_enter(mutex);
    sqlite3_stmt* stmt = nullptr;
    bool ok = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK;
    for (size_t i = 0; ok && i < texts.size(); ++i) {
        // SQLITE_TRANSIENT makes SQLite copy each text, so the pointed-to strings need only live
        // until this call returns.
        ok = sqlite3_bind_text(stmt, static_cast<int>(i + 1), texts[i]->data(),
                               static_cast<int>(texts[i]->size()), SQLITE_TRANSIENT) == SQLITE_OK;
    }
    // Only statements that finish without a result row succeed; an insert or update gives
    // SQLITE_DONE.
    if (ok) ok = sqlite3_step(stmt) == SQLITE_DONE;
    if (!ok) QUELMI_LOG(kModule, sqlite3_errmsg(db));
    if (ok && rowId != nullptr) *rowId = sqlite3_last_insert_rowid(db);
    // Finalize runs on every path, including after a failed prepare where stmt stays null.
    sqlite3_finalize(stmt);
    sqlite3_mutex_leave(mutex);
    return ok;
}

// The texts of the ten slot columns in the order phone1, city1, ..., phone5,
// city5.
void AppendSlots(std::vector<const std::string*>& texts, const ContactWriter::Numbers& numbers) {
    // phones.size() is 5 for the std::array, so ten pointers are appended, alternating phone and
    // city.
    for (size_t slot = 0; slot < numbers.phones.size(); ++slot) {
        texts.push_back(&numbers.phones[slot]);
        texts.push_back(&numbers.cities[slot]);
    }
}

// Both updates share these assignments, and each update binds its default city and phone as ?1 and
// ?2 ahead of them.
const char kSlotAssignments[] =
    "[phone1]=?3, [city1]=?4, [phone2]=?5, [city2]=?6, [phone3]=?7, "
    "[city3]=?8, [phone4]=?9, [city4]=?10, "
    "[phone5]=?11, [city5]=?12";

}  // namespace

int ContactWriter::FindByName(const std::string& name) const {
    // Returns 0 with nothing logged when the connection is closed, when preparation fails or when
    // no row matches.
    if (db_ == nullptr) return 0;
    sqlite3_stmt* stmt = nullptr;
    int id = 0;
    if (sqlite3_prepare_v2(db_, "select id from contact where nickName=?1 limit 1", -1, &stmt, nullptr) ==
            SQLITE_OK &&
        sqlite3_bind_text(stmt, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT) ==
            SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        id = sqlite3_column_int(stmt, 0);
    }
    sqlite3_finalize(stmt);
    return id;
}

int ContactWriter::Insert(const std::string& name, const std::string& spell, const std::string& defaultPhone,
                          const std::string& defaultCity, const Numbers& numbers) const {
    const std::string group = "user";
    // These point to the arguments and to the local group, all of which outlive the Run call
    // below.
    std::vector<const std::string*> texts = {&defaultCity, &defaultPhone};
    AppendSlots(texts, numbers);
    // ?13 to ?15 are the group, name and pinyin, after the slot parameters ?3 to ?12.
    texts.insert(texts.end(), {&group, &name, &spell});
    sqlite3_int64 id = 0;
    if (!Run(db_,
             "insert into contact (defaultCity, defaultPhone, phone1, city1, "
             "phone2, city2, phone3, city3, "
             "phone4, city4, phone5, city5, userGroup, nickName, spell) "
             "values(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, "
             "?14, ?15)",
             texts, &id)) {
        return 0;
    }
    // The row id is narrowed to int; a failed Run has already returned 0.
    return static_cast<int>(id);
}

bool ContactWriter::UpdateNumbers(int id, const std::string& defaultPhone, const std::string& defaultCity,
                                  const Numbers& numbers) const {
    std::vector<const std::string*> texts = {&defaultCity, &defaultPhone};
    AppendSlots(texts, numbers);
    const std::string sql = std::string("update contact set [defaultCity]=?1, [defaultPhone]=?2, ") +
                            kSlotAssignments + " where id=" + std::to_string(id);
    return Run(db_, sql.c_str(), texts);
}

bool ContactWriter::Update(int id, const std::string& name, const std::string& spell,
                           const std::string& defaultPhone, const std::string& defaultCity,
                           const Numbers& numbers) const {
    std::vector<const std::string*> texts = {&defaultCity, &defaultPhone};
    AppendSlots(texts, numbers);
    // Here ?13 and ?14 are the name and pinyin.
    texts.insert(texts.end(), {&name, &spell});
    const std::string sql = std::string("update contact set [defaultCity]=?1, [defaultPhone]=?2, ") +
                            kSlotAssignments + ", [nickName]=?13, [spell]=?14 where id=" + std::to_string(id);
    return Run(db_, sql.c_str(), texts);
}

bool ContactWriter::DetachHistory(int id) const {
    const std::string sql =
        "update history set [nickName]='', [spell]='', "
        "contactId=0 where contactId=" +
        std::to_string(id);
    // There are no texts to bind; one step clears every history row that points at this id.
    return Run(db_, sql.c_str(), {});
}
