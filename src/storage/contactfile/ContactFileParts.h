#pragma once

#include <string>
#include <string_view>

#include "contactfile/ContactFile.h"

// The pieces of ContactFile; for use inside src/storage only.
namespace ContactFileParts {

// Decodes a file's bytes to UTF-8: a UTF-8 byte-order mark is dropped; text that
// is not valid UTF-8 is read as GBK. With `folded` (vCard), text is judged with
// its line folds undone, since a fold may split a character; a file that is not
// all UTF-8 has each card (from a line beginning "BEGIN:VCARD" to the next) read
// on its own, so that one GBK card among UTF-8 ones is read right and spoils none
// of them: a card only one of the two encodings reads is read so, and one both
// read (a short GBK name can be valid UTF-8) goes with the majority of the others.
// False with a reason when the bytes hold binary content or are neither (for a
// vCard, naming the card's line).
bool DecodeText(std::string_view bytes, bool folded, std::string& utf8, std::string& error);

// The text with vCard line folds (a line break followed by a space or tab) undone.
std::string Unfolded(std::string_view text);

// True when `text` is valid UTF-8 without control characters other than tab,
// line feed, carriage return and form feed.
bool IsCleanUtf8(std::string_view text);

// Fill `content` from decoded text; false (with content.error) when refused.
bool ReadVCards(std::string_view utf8, ContactFileContent& content);
bool ReadCsv(std::string_view utf8, ContactFileContent& content);

// "第N行：" followed by `reason`.
std::string AtLine(int line, const std::string& reason);

}  // namespace ContactFileParts
