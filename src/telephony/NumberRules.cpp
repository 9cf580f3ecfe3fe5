/*
 * Classifies a typed number as mobile or landline from its length and first characters only, and
 * builds the dial string for it. MakeDialString uses IsMobileNumber first, then IsLandlineNumber,
 * and IsValidAreaCode trims blanks before it compares.
 */
#include "telephony/NumberRules.h"

namespace {

bool InRange(char c, char low, char high) {
    return c >= low && c <= high;
}

bool AllDigits(std::string_view text) {
    for (char c : text) {
        if (!InRange(c, '0', '9')) return false;
    }
    return true;
}

}  // namespace

bool IsMobileNumber(std::string_view number) {
    return number.size() == 11 && number[0] == '1' && InRange(number[1], '3', '8');
}

bool IsLandlineNumber(std::string_view number) {
    const size_t n = number.size();
    if (n >= 2 && number[0] == '0' && number[1] != '0' && (n == 11 || n == 12)) return true;
    // A local number without its area code, so MakeDialString must prefix one.
    return n >= 1 && InRange(number[0], '2', '8') && (n == 7 || n == 8);
}

DialString MakeDialString(std::string_view number, std::string_view areaCode) {
    DialString result;
    if (IsMobileNumber(number)) {
        result.outcome = DialOutcome::Ok;
        // For example, "13812345678" becomes "013812345678".
        result.text = "0" + std::string(number);
    } else if (IsLandlineNumber(number)) {
        // Only the local form has 7 or 8 characters here, because the form with an area code has
        // 11 or 12; "12345678" with "010" becomes "01012345678".
        if (number.size() == 7 || number.size() == 8) {
            if (areaCode.empty()) {
                result.outcome = DialOutcome::AreaCodeMissing;
                return result;
            }
            result.text = std::string(areaCode) + std::string(number);
        } else {
            result.text = std::string(number);
        }
        result.outcome = DialOutcome::Ok;
    }
    // Neither kind leaves the default NotDialable and empty text.
    return result;
}

std::string TrimBlanks(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    return std::string(text.substr(begin, end - begin));
}

bool IsValidAreaCode(std::string_view text) {
    const std::string code = TrimBlanks(text);
    if (!AllDigits(code)) return false;
    // Digit strings of equal length compare like numbers, so "021" passes and "030" fails.
    if (code.size() == 3) return code >= "010" && code <= "029";
    if (code.size() == 4) return code >= "0300" && code <= "0999";
    return false;
}
