#pragma once

#include <array>
#include <cstddef>
#include <string>

// One row of the built-in table of Chinese telephone area codes.
struct AreaCodeRow {
    const char* province;  // e.g. "广东"
    const char* city;      // e.g. "深圳"; repeats the province for municipalities and special regions
    const char* code;      // e.g. "0755", "010", "852"
};

namespace AreaCodes {

constexpr std::size_t kRowCount = 323;

// The rows in fill order: the table's id runs from 1 to 323 in this order.
const std::array<AreaCodeRow, kRowCount>& Rows();

// The location text (province and city run together, e.g. "广东深圳"; a city that
// repeats its province once, e.g. "北京") of the first row whose code equals the
// first three or the first four characters of `number`; empty when no row matches.
std::string LocationOf(const std::string& number);

}  // namespace AreaCodes
