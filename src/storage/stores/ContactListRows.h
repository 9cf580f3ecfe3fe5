#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "stores/ContactStore.h"

// The rows of the contacts list as a search found them, packed: per row its id
// and its three texts (name, default number, its location) one after another in
// one buffer, so that a hundred thousand rows cost a few megabytes and a refill
// no allocation per row. The customer-service contact (id 1) is listed first
// wherever it arrives.
class ContactListRows {
public:
    void Clear();
    void Add(const ContactListRow& row);
    int Count() const { return int(order_.size()); }
    int Id(int row) const;  // 0 outside the rows
    std::string_view Name(int row) const { return Text(row, 0); }
    std::string_view Phone(int row) const { return Text(row, 1); }
    std::string_view City(int row) const { return Text(row, 2); }
    int RowOf(int id) const;  // -1 when not listed
    void Erase(int row);

private:
    struct Entry {
        int32_t id;
        uint32_t offset;  // of the name in texts_
    };
    std::string_view Text(int row, int which) const;

    std::vector<Entry> entries_;   // in the order they arrived
    std::vector<uint32_t> order_;  // entries_ index of each listed row
    std::string texts_;            // name NUL phone NUL city NUL per entry
};
