#pragma once

struct sqlite3;

// Registers the collation "PINYIN" (PinyinCompare) on a connection; returns the
// SQLite result code.
int RegisterPinyinCollation(sqlite3* db);
