/*
 * Holds the contact-list rows for display in three flat containers: entries_ in arrival order,
 * texts_ packing each entry's three texts, and order_ listing which entries show and where. Add
 * writes all three, the accessors map a display row through order_ to its entry, and Erase hides a
 * row without freeing its text.
 */
#include "stores/ContactListRows.h"

#include <cstring>

namespace {
const int kServiceId = 1;
}

void ContactListRows::Clear() {
    entries_.clear();
    order_.clear();
    texts_.clear();
}

void ContactListRows::Add(const ContactListRow& row) {
    const uint32_t entry = uint32_t(entries_.size());
    entries_.push_back(Entry{row.id, uint32_t(texts_.size())});
    for (const std::string* text : {&row.name, &row.defaultPhone, &row.defaultCity}) {
        // A NUL inside a text would end it early; the list shows text, never bytes past it.
        texts_.append(text->c_str(), std::strlen(text->c_str()));
        texts_.push_back('\0');
    }
    if (row.id == kServiceId) {
        // Inserting at the front keeps id 1 first even when it arrives last.
        order_.insert(order_.begin(), entry);
    } else {
        order_.push_back(entry);
    }
}

int ContactListRows::Id(int row) const {
    return row >= 0 && row < Count() ? entries_[order_[size_t(row)]].id : 0;
}

std::string_view ContactListRows::Text(int row, int which) const {
    if (row < 0 || row >= Count()) return {};
    const char* p = texts_.data() + entries_[order_[size_t(row)]].offset;
    // Each step skips one text and its NUL: for "Li\0" "123\0" "\0", which=2 passes two NULs and
    // yields an empty view.
    for (int i = 0; i < which; ++i) p += std::strlen(p) + 1;
    return std::string_view(p);
}

int ContactListRows::RowOf(int id) const {
    for (size_t row = 0; row < order_.size(); ++row) {
        if (entries_[order_[row]].id == id) return int(row);
    }
    return -1;
}

void ContactListRows::Erase(int row) {
    if (row < 0 || row >= Count()) return;
    // Only the display order changes; the entry and its texts stay in texts_ until Clear, and
    // RowOf no longer finds the id.
    order_.erase(order_.begin() + row);
}
