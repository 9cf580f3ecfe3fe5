#pragma once

#include <string>
#include <string_view>
#include <vector>

// One entry of an address-book file: a name and its numbers, as the contact
// file readers hand them to ContactStore::Import and as the writers take them.
struct ContactCard {
    std::string name;
    std::vector<std::string> numbers;  // normalised, distinct, at most five; the first is the default
};

// What an import did with the cards of one file.
struct ContactImportCounts {
    int added = 0;    // new contacts
    int merged = 0;   // cards whose numbers went to the contact already holding one of them
    int skipped = 0;  // cards without a usable number, or whose numbers were all known already
};

namespace ContactCards {

constexpr size_t kMaxNumbers = 5;
// The longest name a contact takes, in bytes of code page 936 (the name field's limit).
constexpr size_t kMaxNameBytes = 20;

// A number as the address book keeps it: digits only, 3 to 15 of them. Spaces,
// dashes, dots and brackets are dropped; full-width digits count as digits; a
// "tel:" prefix and anything after an extension mark (";", ",", "#", "p", "w",
// "x") is cut off. A "+" becomes "00". China's country code (0086, or 86 in
// front of a mobile number) is removed only before a whole national number (a
// mobile number, or an area code with its local number), a landline then getting
// its trunk "0" back; before anything shorter it stays ("008677" is kept as it
// is). Empty when the text holds no such number.
std::string NormaliseNumber(std::string_view text);

// Builds a card from what a file gave: the numbers normalised (unusable ones
// dropped, repeats removed, the first five kept) and the name with its blanks
// and line breaks folded to single spaces, cut to kMaxNameBytes on a character
// boundary; a card without a name is named after its first number.
ContactCard Make(std::string_view name, const std::vector<std::string>& rawNumbers);

}  // namespace ContactCards
