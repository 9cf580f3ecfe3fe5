#pragma once

#include <optional>
#include <string>

class SqliteDB;

// The rows of "areaCode.db" that place a landline number. Every value reaches
// SQLite as a bound parameter; a statement that fails is logged with the
// engine's text under the module given.
class AreaCodeStore {
public:
    explicit AreaCodeStore(SqliteDB& db, std::string module = "SqliteDB");

    struct Place {
        std::string province;
        std::string city;
    };
    // The province and city of the first row (in id order) whose code is the
    // first three or the first four characters of `number`; both empty when no
    // row has either. None when the connection is closed or the statement failed.
    std::optional<Place> PlaceOf(const std::string& number) const;

private:
    SqliteDB& db_;
    std::string module_;
};
