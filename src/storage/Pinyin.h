#pragma once

#include <string>
#include <string_view>

struct sqlite3;

// Spells a name given in code page 936 (GBK) bytes: each GB2312 character becomes
// its pinyin syllable with the first letter upper-case ("张三" -> "ZhangSan"),
// ASCII bytes pass through, characters without a syllable become "?".
std::string GetPinyin(std::string_view gbk);

// GetPinyin of a UTF-8 name (converted to GBK first). Every character outside
// GB2312 spells as "?", also those GBK holds (張 -> "?").
std::string SpellName(const std::string& utf8);

// The compare function of the collation PINYIN over two UTF-8 byte runs:
// negative, zero or positive as text1 sorts before, level with or after text2.
int PinyinCompare(int length1, const void* text1, int length2, const void* text2);

// Registers the collation "PINYIN" on a connection; returns the SQLite result code.
int RegisterPinyinCollation(sqlite3* db);
