/*
 * Adapts PinyinCompare to SQLite's collation callback and registers it as "PINYIN" for UTF-8 text
 * on one connection.
 */
#include "sqlite/PinyinCollation.h"

#include <sqlite3.h>

#include "pinyin/Pinyin.h"

namespace {

int CollationCompare(void*, int length1, const void* text1, int length2, const void* text2) {
    return PinyinCompare(length1, text1, length2, text2);
}

}  // namespace

int RegisterPinyinCollation(sqlite3* db) {
    return sqlite3_create_collation_v2(db, "PINYIN", SQLITE_UTF8, nullptr, CollationCompare, nullptr);
}
