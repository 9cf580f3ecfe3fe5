#pragma once

#include <array>
#include <string>

struct sqlite3;

// The contact rows the contact dialogs and the edit page write. Every text
// value enters its statement as a bound parameter, so names holding quotes, "%"
// or "_" are stored and compared as plain text. Statement failures are logged
// with the engine's own text under "SqliteDB"; a closed connection logs
// "数据库没有打开". Safe on any thread for a connection opened in the engine's
// serialised mode.
class ContactWriter {
public:
    // The five number slots with their location texts ("" for an empty slot).
    struct Numbers {
        std::array<std::string, 5> phones;
        std::array<std::string, 5> cities;
    };

    explicit ContactWriter(sqlite3* db) : db_(db) {}

    // The id of the first contact whose name equals `name` exactly; 0 when none.
    int FindByName(const std::string& name) const;

    // Inserts a contact of group "user"; the id of the new row, 0 on failure.
    int Insert(const std::string& name, const std::string& spell, const std::string& defaultPhone,
               const std::string& defaultCity, const Numbers& numbers) const;

    // Replaces the default number and all five slots; name, pinyin and group
    // stay.
    bool UpdateNumbers(int id, const std::string& defaultPhone, const std::string& defaultCity,
                       const Numbers& numbers) const;

    // Replaces the name, its pinyin, the default number and all five slots.
    bool Update(int id, const std::string& name, const std::string& spell, const std::string& defaultPhone,
                const std::string& defaultCity, const Numbers& numbers) const;

    // Detaches every history row of the contact (contactId 0, empty name and
    // pinyin).
    bool DetachHistory(int id) const;

private:
    sqlite3* db_;
};
