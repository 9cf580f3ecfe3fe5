#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Spells a name given in code page 936 (GBK) bytes: each GB2312 character becomes
// its pinyin syllable with the first letter upper-case ("张三" -> "ZhangSan"),
// ASCII bytes pass through, characters without a syllable become "?".
std::string GetPinyin(std::string_view gbk);

// Spells a UTF-8 name: what GetPinyin gives its GBK form for every GB2312 name,
// and every other CJK Unified Ideograph (U+4E00-U+9FFF, Extension A U+3400-U+4DBF)
// with a known reading spelled the same way (玥 -> "Yue", 張 -> "Zhang"). Other
// characters, and bytes that are not well-formed UTF-8, spell as "?".
std::string SpellName(const std::string& utf8);

// The syllable of an ideograph as SpellName spells it, upper-case ASCII ("ZHANG"),
// or nullptr when the code point has none.
const char* SyllableOf(uint32_t codePoint);

// The everyday reading of a surname character that spells with its surname reading
// (单 spells SHAN, everyday DAN; 曾 ZENG, everyday CENG), or nullptr.
const char* AlternateSyllableOf(uint32_t codePoint);

// The compare function of the collation PINYIN over two UTF-8 byte runs:
// negative, zero or positive as text1 sorts before, level with or after text2.
// Ideographs (U+4E00-U+9FFF, Extension A U+3400-U+4DBF) sort by their pinyin rank,
// after every other code point below U+4E00 and before every one above U+9FFF.
int PinyinCompare(int length1, const void* text1, int length2, const void* text2);
