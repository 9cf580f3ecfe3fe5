#pragma once

#include <string>
#include <vector>

struct sqlite3;

// Attaches call history to a saved contact: for each non-empty number, in the
// order given (slot 1 to 5), the first history row with exactly that number
// gets the contact's id, name and pinyin. Only the first row of each number is
// attached. All values are bound; failures are logged with the engine's text
// under "SqliteDB".
void LinkHistory(sqlite3* db, int contactId, const std::string& name, const std::string& spell,
                 const std::vector<std::string>& numbers);
