#pragma once

#include <string>
#include <string_view>

// The rules that tell a dialable Chinese telephone number from anything else, and
// the string the SIP server expects for it. A number is the text the user typed or
// stored; the rules look only at its length and its first one or two characters.

// Eleven characters, "1", then a digit from "3" to "8".
bool IsMobileNumber(std::string_view number);

// "0", a second character that is not "0", and 11 or 12 characters in all (area
// code included); or a first digit from "2" to "8" and 7 or 8 characters (a local
// number without its area code).
bool IsLandlineNumber(std::string_view number);

enum class DialOutcome {
    Ok,               // `text` holds the dial string
    AreaCodeMissing,  // a local landline number and no local area code is set
    NotDialable,      // neither a mobile nor a landline number
};

struct DialString {
    DialOutcome outcome = DialOutcome::NotDialable;
    std::string text;
};

// Mobile numbers get a leading "0"; a local landline number (7 or 8 characters)
// gets `areaCode` in front; a landline number with its area code stays as it is.
DialString MakeDialString(std::string_view number, std::string_view areaCode);

// The text without the blanks (spaces and tabs) at either end.
std::string TrimBlanks(std::string_view text);

// After trimming blanks: three digits from "010" to "029", or four digits from
// "0300" to "0999".
bool IsValidAreaCode(std::string_view text);
