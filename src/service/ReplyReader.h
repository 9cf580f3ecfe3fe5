#pragma once

#include <json/value.h>

#include <stdexcept>
#include <string>
#include <string_view>

// Reading service replies: strict JSON parsing, typed member access and the
// service's status convention. A member of the wrong JSON type throws
// ReplyTypeError, which callers treat like any other failure while reading.
namespace ReplyReader {

struct ReplyTypeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Parses the whole text as one JSON object or array. What some servers append
// after the document, blanks, line breaks and HTML comments ("<!-- ... -->"), is
// ignored; anything else after it makes the text no such document (false).
bool Parse(std::string_view text, Json::Value* root);

// A text member: absent or null reads as empty; a string that is not valid UTF-8
// reads as empty; any other type throws.
std::string Text(const Json::Value& object, const char* key);

// A text member that a service may also send as a JSON integer (an id or a
// telephone number): the integer reads as its decimal digits. Absent or null reads
// as empty; any other type throws.
std::string TextOrInteger(const Json::Value& object, const char* key);

// A number member: absent or null reads as 0; an integral number within the
// 32-bit range is returned; any other type or value throws.
int Int(const Json::Value& object, const char* key);

// The root as an object; throws when it is not one.
const Json::Value& Object(const Json::Value& root);

// The integer a text starts with: optional sign, then decimal digits. 0 when the
// text does not start with one; false in `fits` when it does not fit 32 bits.
int LeadingInt(std::string_view text, bool* fits = nullptr);

// The number a decimal text starts with (optional sign, digits, optional
// fraction); 0 when it does not start with one.
float LeadingDecimal(std::string_view text);

bool IsValidUtf8(std::string_view text);

// Status of a `result` given as a JSON text: 0 exactly for "0"; otherwise the
// leading integer, or -1 when that is 0, missing or out of range (a failure is
// never reported as success).
int TextResultStatus(std::string_view result);

}  // namespace ReplyReader
