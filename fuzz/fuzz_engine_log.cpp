// libFuzzer harness: the engine log's credential masking, which every SIP message
// the engine receives passes through. Whatever the text: the lines stay the same
// lines, masking twice changes nothing more, every Authorization and
// Proxy-Authorization line keeps only its name, and every "response=" left in the
// text is followed by "<masked>".
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "EngineLog.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

size_t Count(const std::string& text, char c) {
    size_t n = 0;
    for (char x : text) n += x == c;
    return n;
}

bool StartsWithNoCase(const std::string& line, size_t at, const std::string& prefix) {
    if (line.size() - at < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(line[at + i])) != prefix[i]) return false;
    }
    return true;
}

void CheckLine(const std::string& line) {
    size_t start = 0;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
    for (const std::string header : {"authorization:", "proxy-authorization:"}) {
        if (StartsWithNoCase(line, start, header)) {
            const std::string value = line.substr(start + header.size());
            Require(value == " <masked>" || value == " <masked>\r");
            return;
        }
    }
    for (size_t p = 0; (p = line.find("response=", p)) != std::string::npos; p += 9)
        Require(line.compare(p + 9, 8, "<masked>") == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string message(reinterpret_cast<const char*>(data), size);
    const std::string masked = EngineLog::MaskCredentials(message);
    Require(Count(masked, '\n') == Count(message, '\n'));
    Require(EngineLog::MaskCredentials(masked) == masked);
    for (size_t at = 0; at <= masked.size();) {
        size_t end = masked.find('\n', at);
        if (end == std::string::npos) end = masked.size();
        CheckLine(masked.substr(at, end - at));
        at = end + 1;
    }
    return 0;
}
