#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "contactfile/ContactCard.h"

// Address-book files in and out: vCard (2.1, 3.0 and 4.0 read, 3.0 written)
// and CSV with a header row (UTF-8 or GBK read, UTF-8 with a byte-order mark
// written). A file is read whole or refused whole: any fault in its structure or
// its text encoding refuses it with a reason, so that an import never takes half
// a file.
enum class ContactFileFormat { VCard, Csv };

struct ContactFileContent {
    bool ok = false;
    ContactFileFormat format = ContactFileFormat::VCard;
    std::vector<ContactCard> cards;  // in file order, also those without a usable number
    std::string error;               // why the file was refused, for the user
};

namespace ContactFile {

// Larger files are refused unread.
constexpr size_t kMaxFileBytes = 32u << 20;

// The format a file name asks for: ".csv" (any case) is CSV, anything else vCard.
ContactFileFormat FormatOfName(const std::string& path);

// Reads the bytes of a file named for `named`; content that begins with
// "BEGIN:VCARD" is read as vCard whatever the name says.
ContactFileContent Parse(std::string_view bytes, ContactFileFormat named);

// Reads the file at `path` (format from its name and content, as Parse).
ContactFileContent Read(const std::string& path);

// vCard 3.0: UTF-8, CRLF line ends, lines folded at 75 octets; FN, N and one
// TEL per number (the first marked preferred).
std::string VCardText(const std::vector<ContactCard>& cards);

// CSV: UTF-8 with a byte-order mark, CRLF, header 姓名,电话1..电话5, fields
// quoted when they hold a comma, a quote or a line break. A field beginning with
// "=", "+", "-", "@", a tab or a carriage return gets a leading apostrophe, so
// that a spreadsheet shows it as text rather than running it as a formula (as
// does a field that already begins with an apostrophe and one of those); the CSV
// reader drops one such apostrophe again, so the text reads back unchanged.
std::string CsvText(const std::vector<ContactCard>& cards);

// Writes the cards to `path` in `format` through a temporary file beside it,
// so that a failed write leaves no partial file; false with a reason on failure.
bool Write(const std::string& path, const std::vector<ContactCard>& cards, ContactFileFormat format,
           std::string& error);

}  // namespace ContactFile
