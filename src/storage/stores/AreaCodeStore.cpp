/*
 * Looks up the province and city of a landline number in the areaCode table on the shared
 * connection. The lookup holds the connection's lock and binds both prefixes as parameters.
 */
#include "stores/AreaCodeStore.h"

#include <sqlite3.h>

#include <utility>

#include "sqlite/SqliteDB.h"
#include "sqlite/Statement.h"

AreaCodeStore::AreaCodeStore(SqliteDB& db, std::string module) : db_(db), module_(std::move(module)) {}

std::optional<AreaCodeStore::Place> AreaCodeStore::PlaceOf(const std::string& number) const {
    sqlite3* db = db_.Handle();
    if (db == nullptr) return std::nullopt;
    Sql::ConnectionLock lock(db);
    Sql::Statement stmt(db,
                        "select province, city from areaCode where code=?1 or code=?2 order by id limit 1");
    // substr clamps to the string's end, so a two-character number binds itself as both the three-
    // and four-character prefix.
    const std::string three = number.substr(0, 3), four = number.substr(0, 4);
    if (!stmt.Ok() || !stmt.BindTexts({&three, &four})) {
        Sql::LogEngineError(db, module_, __LINE__);
        return std::nullopt;
    }
    const int rc = sqlite3_step(stmt.Get());
    // No matching row is not a failure: it gives an empty Place, not none.
    if (rc == SQLITE_DONE) return Place{};
    if (rc != SQLITE_ROW) {
        Sql::LogEngineError(db, module_, __LINE__);
        return std::nullopt;
    }
    return Place{stmt.Text(0), stmt.Text(1)};
}
