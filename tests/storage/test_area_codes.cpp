/*
 * Checks the built-in table returned by AreaCodes::Rows and the LocationOf lookup over it. The
 * tests cover province order and row counts, the total and end rows, the digit ranges of codes,
 * corrected entries at fixed positions, and which row a number resolves to.
 */
#include "sqlite/AreaCodes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Bound once by reference at namespace scope, so every test reads the same sequence in fill order.
const auto& rows = AreaCodes::Rows();

TEST(AreaCodesTest, ProvincesComeInTheirOrderWithTheirRowCounts) {
    const std::vector<std::pair<std::string, int>> expected = {
        {"北京", 1},  {"上海", 1},  {"天津", 1},  {"重庆", 1},  {"香港", 1},    {"澳门", 1},    {"河北", 11},
        {"山西", 10}, {"河南", 17}, {"辽宁", 14}, {"吉林", 10}, {"黑龙江", 10}, {"内蒙古", 12}, {"江苏", 13},
        {"山东", 10}, {"安徽", 16}, {"浙江", 11}, {"福建", 10}, {"湖北", 14},   {"湖南", 14},   {"广东", 21},
        {"广西", 10}, {"江西", 11}, {"四川", 23}, {"贵州", 9},  {"云南", 17},   {"西藏", 3},    {"海南", 3},
        {"陕西", 10}, {"甘肃", 11}, {"宁夏", 4},  {"青海", 7},  {"新疆", 16},
    };
    std::vector<std::pair<std::string, int>> actual;
    for (const AreaCodeRow& row : rows) {
        // The rows of one province are contiguous, so a run-length count gives each province once.
        // A province split into two runs would appear twice and fail the comparison.
        if (actual.empty() || actual.back().first != row.province) actual.emplace_back(row.province, 0);
        ++actual.back().second;
    }
    EXPECT_EQ(actual, expected);
    // 323 is the sum of the counts in expected: 6 single-row regions, plus 97, 96, 76 and 48 over
    // the remaining groups.
    ASSERT_EQ(rows.size(), 323u);
    EXPECT_EQ(std::string(rows.front().city) + rows.front().code, "北京010");
    EXPECT_EQ(std::string(rows.back().province) + rows.back().city + rows.back().code, "新疆博乐0909");
}

TEST(AreaCodesTest, CodesLieInTheRangesTheAreaCodePageAccepts) {
    std::set<std::string> shortCodes;
    for (const AreaCodeRow& row : rows) {
        const std::string code = row.code;
        SCOPED_TRACE(std::string(row.province) + row.city + " " + code);
        EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos);
        // Three-digit codes are either 010 to 029 or the two codes beginning with 8. Every other
        // code must be four digits from 0300 to 0999.
        if (code.size() == 3) {
            shortCodes.insert(code);
            if (code[0] == '0') {
                EXPECT_TRUE(code >= "010" && code <= "029");
            }
        } else {
            ASSERT_EQ(code.size(), 4u);
            EXPECT_TRUE(code >= "0300" && code <= "0999");
        }
    }
    EXPECT_EQ(shortCodes, (std::set<std::string>{"010", "020", "021", "022", "023", "024", "025", "027",
                                                 "028", "029", "852", "853"}));
}

TEST(AreaCodesTest, MisspelledNamesAndTheWrongCodeAreCorrected) {
    const struct {
        const char* province;
        const char* city;
        const char* code;
        int index;  // place in fill order: the corrections keep the rows where they were
    } corrected[] = {
        {"湖北", "荆门", "0724", 162}, {"湖南", "株洲", "0733", 167}, {"山东", "潍坊", "0536", 109},
        {"贵州", "都匀", "0854", 246}, {"湖南", "永州", "0746", 177},
    };
    for (const auto& c : corrected) {
        SCOPED_TRACE(c.city);
        // Indexing by position checks placement as well as content, so a correction that moved its
        // row would fail.
        const AreaCodeRow& row = rows[c.index];
        EXPECT_EQ(std::string(row.province) + row.city + row.code, std::string(c.province) + c.city + c.code);
    }
    // The old spellings and the old code must appear nowhere in the table, not only at the
    // corrected rows.
    for (const AreaCodeRow& row : rows) {
        for (const char* typo : {"株州", "淮坊", "都均", "永州冷"}) EXPECT_NE(std::string(row.city), typo);
        EXPECT_NE(std::string(row.code), "0424");
    }
}

TEST(AreaCodesTest, LocationOfTakesTheFirstRowWithTheNumbersThreeOrFourDigits) {
    const struct {
        const char* number;
        const char* location;
    } cases[] = {
        {"075526880000", "广东深圳"},
        {"0755", "广东深圳"},
        {"01088886666", "北京"},
        {"02188886666", "上海"},
        {"02288886666", "天津"},
        {"02388886666", "重庆"},
        {"051788886666", "江苏淮阴"},
        {"059588886666", "福建泉州"},
        {"084088886666", "四川泸州"},
        {"085188886666", "贵州贵阳"},
        {"85212345678", "香港"},
        {"042488886666", ""},
        {"4008001234", ""},
        {"07", ""},
        {"", ""},
    };
    // Municipalities give one name while other places give province and city joined; for example,
    // 0755 gives 广东深圳. An unknown prefix such as 0424, a 400 number, two digits or empty input all
    // give an empty string.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(AreaCodes::LocationOf(c.number), c.location);
    }
}

}  // namespace
