#pragma once

#include <string>

// The stand-in for the mobile-number location web service. It knows a handful of
// number segments (sample data of this sandbox, not a real numbering plan) and
// answers in the service's reply form: "key":"value" pairs without blanks, the
// texts written as \uXXXX escapes, `city` holding province and city together.
namespace LocationService {

// The reply for a mobile number: queryresult "True" with province, city and corp
// for a known segment, else queryresult "False".
std::string Reply(const std::string& mobile);

// UTF-8 text as \uXXXX escapes of its UTF-16 code units (ASCII letters and digits
// pass unchanged).
std::string EscapeText(const std::string& utf8);

}  // namespace LocationService
