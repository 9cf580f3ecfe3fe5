#pragma once

#include <string>
#include <string_view>

// A small INI reader and writer with the semantics of the classic profile-file
// functions: section and key names match without regard to case, a value is the
// text after the first equals sign with surrounding blanks removed and at most
// 259 characters, lines end with CR LF, and writing a key leaves every other
// line of the file as it was.
namespace IniFile {

constexpr size_t kMaxValueLength = 259;

// Looks the key up in INI text. `found` (optional) tells whether the key exists.
std::string ReadFromText(std::string_view text, std::string_view section, std::string_view key,
                         bool* found = nullptr);

// Reads the key from a file; empty when the file or the key is missing.
std::string Read(const std::string& path, std::string_view section, std::string_view key,
                 bool* found = nullptr);

// Returns `text` with the key set to `value`: an existing key line is replaced in
// place, a missing key is added at the end of its section, a missing section is
// added at the end of the text.
std::string WriteToText(std::string_view text, std::string_view section, std::string_view key,
                        std::string_view value);

// Writes the key into a file, creating the file when it is missing. False when
// the file cannot be read or written.
bool Write(const std::string& path, std::string_view section, std::string_view key,
           std::string_view value);

}  // namespace IniFile
