#pragma once

#include <string>
#include <vector>

#include "sqlite/Statement.h"

// What the stores share: the literal `like` pattern and the linking of call
// history to a contact. Not for use outside the stores.
namespace StoreSupport {

// A `like` pattern (escape '\') that matches `text` literally: the escape
// character, % and _ typed by the user are escaped.
std::string EscapeLike(const std::string& text);

// Attaches call history to a saved contact: for each non-empty number, in the
// order given, the first history row with exactly that number gets the
// contact's id, name and pinyin. False (logged under `module`) when a statement
// failed.
bool LinkHistory(sqlite3* db, int contactId, const std::string& name, const std::string& spell,
                 const std::vector<std::string>& numbers, const std::string& module);

// Detaches every history row of the contact: contactId 0, empty name and pinyin.
bool DetachHistory(sqlite3* db, int contactId, const std::string& module);

}  // namespace StoreSupport
