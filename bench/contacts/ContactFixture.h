/*
 * Builds a reproducible address book in one transaction. Contacts go in through one prepared
 * statement, and each one's row id and texts are kept in memory. History rows are then drawn from
 * the kept contacts, or from strangers with fresh numbers. The generator has a constant seed, so
 * the same counts give the same rows. The database must already have its contact and history
 * tables, and the function returns false at the first failed insert or a failed commit.
 */
#pragma once

#include <sqlite3.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "pinyin/Pinyin.h"
#include "sqlite/SqliteDB.h"

// A generated address book with its call history, for the benchmarks.
// `contacts` - 1 contacts (`contacts` with the seeded one) with names of two or
// three common ideographs, one in fifty Latin, each with one to three mobile
// numbers and a location; and `historyRows` history rows, most of them for those
// contacts. The same seed gives the same book.
inline bool FillContactFixture(SqliteDB& db, int contacts, int historyRows) {
    static const char* const surnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周",
                                           "徐", "孙", "马", "朱", "胡", "郭", "何", "高", "林", "罗"};
    static const char* const given[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋",
                                        "勇", "艳", "杰", "娟", "涛", "明", "超", "秀", "霞", "平",
                                        "刚", "桂", "英", "华", "玉", "萍", "红", "飞", "鹏", "建"};
    // The empty last entry leaves about one contact in six without a location.
    static const char* const cities[] = {"广东深圳", "广东广州", "北京北京", "上海上海", "浙江杭州", ""};
    std::mt19937 random(20261215);
    auto mobile = [&random] {
        // "13", one digit and eight more give an 11-digit number, such as 13 + 5 + 12345678.
        std::string number = "13" + std::to_string(random() % 10);
        for (int i = 0; i < 8; ++i) number += char('0' + random() % 10);
        return number;
    };
    sqlite3* handle = db.Handle();
    sqlite3_exec(handle, "BEGIN;", nullptr, nullptr, nullptr);
    sqlite3_stmt* contact = nullptr;
    // ?3 fills both defaultPhone and phone1, and ?4 fills every city column up to city3. This
    // happens even where phone2 or phone3 is empty. phone4 and phone5 always stay empty.
    sqlite3_prepare_v2(
        handle,
        "insert into contact (userGroup, nickName, spell, defaultPhone, defaultCity, phone1, city1, "
        "phone2, city2, phone3, city3, phone4, city4, phone5, city5) values ('user', ?1, ?2, ?3, "
        "?4, ?3, ?4, ?5, ?4, ?6, ?4, '', '', '', '')",
        -1, &contact, nullptr);
    sqlite3_stmt* history = nullptr;
    sqlite3_prepare_v2(handle,
                       "insert into history (contactId, nickName, number, spell, city, startTime, duration) "
                       "values (?1, ?2, ?3, ?4, ?5, '2026-12-01 10:00:00', '00:01:00')",
                       -1, &history, nullptr);
    struct Made {
        int id;
        std::string name, spell, phone, city;
    };
    std::vector<Made> made;
    // Starting at 1 inserts `contacts` - 1 rows. i = 50, 100 and so on get Latin names.
    for (int i = 1; i < contacts; ++i) {
        std::string name;
        if (i % 50 == 0) {
            name = "Tom" + std::to_string(random() % 1000);
        } else {
            name = surnames[random() % std::size(surnames)];
            const int length = 1 + static_cast<int>(random() % 2);
            for (int k = 0; k < length; ++k) name += given[random() % std::size(given)];
        }
        const std::string spell = SpellName(name);
        const std::string phone = mobile();
        const std::string city = cities[random() % std::size(cities)];
        const int count = 1 + static_cast<int>(random() % 3);
        const std::string phone2 = count > 1 ? mobile() : std::string();
        const std::string phone3 = count > 2 ? mobile() : std::string();
        // The order must match the placeholders: name ?1, spell ?2, phone ?3, city ?4, phone2 ?5,
        // phone3 ?6.
        const std::string* texts[] = {&name, &spell, &phone, &city, &phone2, &phone3};
        for (int t = 0; t < 6; ++t)
            sqlite3_bind_text(contact, t + 1, texts[t]->c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(contact) != SQLITE_DONE) return false;
        sqlite3_reset(contact);
        // The row id is read right after the step, so history rows can point at real contacts.
        made.push_back({int(sqlite3_last_insert_rowid(handle)), name, spell, phone, city});
    }
    for (int i = 0; i < historyRows; ++i) {
        // Three rows in four belong to a contact. mobile() is still drawn for every row, so the
        // random sequence does not depend on that choice.
        const bool known = random() % 4 != 0;
        const Made stranger{0, "", "", mobile(), "广东深圳"};
        // With no contacts made (`contacts` <= 1), every row is a stranger with contactId 0.
        const Made& row = known && !made.empty() ? made[random() % made.size()] : stranger;
        sqlite3_bind_int(history, 1, row.id);
        sqlite3_bind_text(history, 2, row.name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(history, 3, row.phone.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(history, 4, row.spell.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(history, 5, row.city.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(history) != SQLITE_DONE) return false;
        sqlite3_reset(history);
    }
    sqlite3_finalize(contact);
    sqlite3_finalize(history);
    return sqlite3_exec(handle, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
}
