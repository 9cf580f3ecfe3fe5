// libFuzzer harness: the engine log's credential masking, which every SIP message
// the engine receives passes through. Whatever the text: the lines stay the same
// lines, every Authorization and Proxy-Authorization line keeps only its name,
// every "response=" left in the text is followed by "<masked>", and every other
// line passes unchanged.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "telephony/EngineLog.h"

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

bool IsHeaderLine(const std::string& line, std::string* prefix) {
    size_t start = 0;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
    for (const std::string header : {"authorization:", "proxy-authorization:"}) {
        if (StartsWithNoCase(line, start, header)) {
            *prefix = line.substr(0, start + header.size());
            return true;
        }
    }
    return false;
}

void CheckLine(const std::string& in, const std::string& out) {
    std::string prefix;
    if (IsHeaderLine(in, &prefix)) {
        const bool cr = !in.empty() && in.back() == '\r';
        Require(out == prefix + " <masked>" + (cr ? "\r" : ""));
        return;
    }
    if (in.find("response=") == std::string::npos) {
        Require(out == in);
        return;
    }
    for (size_t p = 0; (p = out.find("response=", p)) != std::string::npos; p += 9)
        Require(out.compare(p + 9, 8, "<masked>") == 0);
}

std::string Line(const std::string& text, size_t* at) {
    size_t end = text.find('\n', *at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(*at, end - *at);
    *at = end + 1;
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string message(reinterpret_cast<const char*>(data), size);
    const std::string masked = EngineLog::MaskCredentials(message);
    Require(Count(masked, '\n') == Count(message, '\n'));
    for (size_t in = 0, out = 0; in <= message.size();) {
        const std::string line = Line(message, &in);
        CheckLine(line, Line(masked, &out));
    }
    return 0;
}
