/*
 * Escapes text for literal `like` matching and links or unlinks call-history rows to a contact.
 * Each history function holds the connection lock for its whole run, so its statements are not
 * interleaved with other users of that lock.
 */
#include "stores/StoreSupport.h"

namespace StoreSupport {

using Sql::ConnectionLock;
using Sql::LogEngineError;
using Sql::Statement;

// Prefixes each backslash, % and _ with a backslash; for example "5%_a" becomes "5\%\_a".
std::string EscapeLike(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 4);
    for (char c : text) {
        if (c == '\\' || c == '%' || c == '_') out += '\\';
        out += c;
    }
    return out;
}

bool LinkHistory(sqlite3* db, int contactId, const std::string& name, const std::string& spell,
                 const std::vector<std::string>& numbers, const std::string& module) {
    ConnectionLock lock(db);
    bool ok = true;
    for (const std::string& number : numbers) {
        if (number.empty()) continue;
        int historyId = 0;
        {
            Statement find(db, "select id from history where number=?1 limit 1");
            if (!find.Ok() || !find.BindText(1, number)) {
                LogEngineError(db, module, __LINE__);
                ok = false;
                // A failed prepare or bind skips only this number; the remaining numbers are still
                // processed, and the result becomes false.
                continue;
            }
            const int rc = sqlite3_step(find.Get());
            if (rc == SQLITE_ROW) {
                historyId = find.Int(0);
            } else if (rc != SQLITE_DONE) {
                LogEngineError(db, module, __LINE__);
                ok = false;
            }
        }
        // No matching row, or a failed step, leaves historyId at 0, so nothing is updated for this
        // number.
        if (historyId == 0) continue;
        Statement attach(db, "update history set contactId=?1, nickName=?2, spell=?3 where id=?4");
        if (!attach.Ok() || !attach.BindInt(1, contactId) || !attach.BindTexts({&name, &spell}, 2) ||
            !attach.BindInt(4, historyId) || sqlite3_step(attach.Get()) != SQLITE_DONE) {
            LogEngineError(db, module, __LINE__);
            ok = false;
        }
    }
    return ok;
}

bool DetachHistory(sqlite3* db, int contactId, const std::string& module) {
    ConnectionLock lock(db);
    // Zero matching rows is still success.
    Statement detach(db, "update history set [nickName]='', [spell]='', contactId=0 where contactId=?1");
    if (!detach.Ok() || !detach.BindInt(1, contactId) || sqlite3_step(detach.Get()) != SQLITE_DONE) {
        LogEngineError(db, module, __LINE__);
        return false;
    }
    return true;
}

}  // namespace StoreSupport
