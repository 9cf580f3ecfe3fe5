#pragma once

#include <string>

// The whole content of a file, byte for byte; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// Replaces the content of a file (creating it) with `content`; false when it
// cannot be written.
bool WriteFile(const std::string& path, const std::string& content);
