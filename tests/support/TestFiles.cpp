/*
 * Whole-file read and write helpers that work in binary mode, so bytes pass through without
 * newline conversion.
 */
#include "TestFiles.h"

#include <fstream>
#include <sstream>

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    out.close();
    // The stream is checked after close, so a failed open, write or flush all return false.
    return static_cast<bool>(out);
}
