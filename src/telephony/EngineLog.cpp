/*
 * Writes the engine's log lines to one file through a handler added to the engine's toolbox
 * logging. Each line is formatted, stripped of digest responses and address numbers, stamped, then
 * appended under a single process-wide lock. Configure must run after the engine library has
 * loaded, since it reaches the engine through the LinphoneApi pointers: it opens or reopens the
 * file, adds the handler once, silences the console and enables every level. A line that would
 * take the file past the limit first moves it to a ".1" neighbour, and buffered lines reach the
 * disk on a warning or error, or on Flush.
 */
#include "telephony/EngineLog.h"

#include <sys/time.h>
#include "telephony/LinphoneApi.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

namespace EngineLog {

namespace {

// Everything the handler and the public calls share; each field is read and written only with the
// mutex held, except handler, which only Configure touches.
struct State {
    std::mutex mutex;
    std::string path;
    // The size limit for rotation; 0 turns rotation off.
    std::size_t rotateBytes = 0;
    // Null before Configure, or when the last open failed; Write then drops its line.
    std::FILE* file = nullptr;
    // Bytes in the file as far as this code knows: the file's length when opened plus each line
    // written in full.
    std::size_t size = 0;
    // True when lines have been written into the stdio buffer since the last flush.
    bool unflushed = false;
    // The toolbox handler wrapping Write, created by the first Configure and never removed.
    bctbx_log_handler_t* handler = nullptr;
};

State& Log() {
    static State state;  // lives to the end of the process: the engine may log until then
    return state;
}

// Names the level in the line's text; any value outside the six, such as a combined mask, shows as
// "log".
const char* LevelName(BctbxLogLevel level) {
    switch (level) {
        case BCTBX_LOG_DEBUG:
            return "debug";
        case BCTBX_LOG_TRACE:
            return "trace";
        case BCTBX_LOG_MESSAGE:
            return "message";
        case BCTBX_LOG_WARNING:
            return "warning";
        case BCTBX_LOG_ERROR:
            return "error";
        case BCTBX_LOG_FATAL:
            return "fatal";
        default:
            return "log";
    }
}

// Called with the state locked.
void OpenFile(State& s) {
    // Opens in append mode, so a restart continues the existing file instead of truncating it.
    s.file = std::fopen(s.path.c_str(), "ab");
    s.size = 0;
    s.unflushed = false;
    // A 64 KiB full buffer gathers many lines per disk write; Write and Flush decide when it is
    // emptied early.
    if (s.file != nullptr) std::setvbuf(s.file, nullptr, _IOFBF, 64 * 1024);
    // Seeking to the end makes ftell report the existing length, so a file of 900 bytes starts
    // with size 900 and rotates as if this run had written it. If the seek or tell fails, size
    // stays 0.
    if (s.file != nullptr && std::fseek(s.file, 0, SEEK_END) == 0) {
        long at = std::ftell(s.file);
        if (at > 0) s.size = static_cast<std::size_t>(at);
    }
}

// True when text from position at begins with prefix, comparing the text's letters lowered, so
// prefix must be written in lower case. Running past the text's end gives false; an empty prefix
// gives true.
bool StartsWithNoCase(const std::string& text, std::size_t at, const char* prefix) {
    for (std::size_t i = 0; prefix[i] != '\0'; ++i) {
        if (at + i >= text.size() ||
            std::tolower(static_cast<unsigned char>(text[at + i])) != static_cast<unsigned char>(prefix[i]))
            return false;
    }
    return true;
}

}  // namespace

// Works line by line on '\n'. A line whose first non-blank text is one of the header names keeps
// its indentation and name and loses everything up to the line end except a final '\r': "
// Authorization: Digest username=..." becomes "  Authorization: <masked>". On every other line
// each response= value is replaced, quoted or not.
std::string MaskCredentials(const std::string& message) {
    // Header lines whose value is a digest response: the name stays, the value goes.
    static const char* const kHeaders[] = {"authorization:", "proxy-authorization:"};
    std::string out;
    out.reserve(message.size());
    std::size_t at = 0;
    while (at < message.size()) {
        std::size_t end = message.find('\n', at);
        if (end == std::string::npos) end = message.size();
        std::size_t start = at;
        while (start < end && (message[start] == ' ' || message[start] == '\t')) ++start;
        bool masked = false;
        for (const char* header : kHeaders) {
            if (StartsWithNoCase(message, start, header)) {
                const std::size_t nameEnd = start + std::strlen(header);
                // Copies from the line start, indentation included, through the header's colon.
                out.append(message, at, nameEnd - at);
                out += " <masked>";
                // Keeps a CRLF line ending intact when the value is dropped.
                if (end > at && message[end - 1] == '\r') out += '\r';
                masked = true;
                break;
            }
        }
        if (!masked) {
            // A response value anywhere else (a digest quoted in a debug line).
            std::string line = message.substr(at, end - at);
            // Each occurrence in the line is replaced in turn; the search resumes after the
            // inserted "<masked>", so the replacement is never matched again.
            for (std::size_t p = 0; (p = line.find("response=", p)) != std::string::npos;) {
                std::size_t valueStart = p + 9;
                std::size_t valueEnd = valueStart;
                // A quoted value runs through its closing quote, which goes with it:
                // response="abc", nc=1 becomes response=<masked>, nc=1. With no closing quote, the
                // rest of the line goes.
                if (valueEnd < line.size() && line[valueEnd] == '"') {
                    valueEnd = line.find('"', valueStart + 1);
                    valueEnd = valueEnd == std::string::npos ? line.size() : valueEnd + 1;
                } else {
                    // An unquoted value ends at a comma, a space, a '\r' or the line end.
                    while (valueEnd < line.size() && line[valueEnd] != ',' && line[valueEnd] != ' ' &&
                           line[valueEnd] != '\r')
                        ++valueEnd;
                }
                line.replace(valueStart, valueEnd - valueStart, "<masked>");
                // 8 is the length of "<masked>".
                p = valueStart + 8;
            }
            out += line;
        }
        // A newline is written back only where the input had one, so a message without a final
        // newline gets none added.
        if (end < message.size()) out += '\n';
        // Steps past the newline; on the last line this reaches or passes the size and ends the
        // loop.
        at = end + 1;
    }
    return out;
}

std::string MaskNumbers(const std::string& message) {
    std::string out;
    out.reserve(message.size());
    std::size_t at = 0;
    while (at < message.size()) {
        // 0 doubles as "no scheme here": a found user part starts at least four characters in, so
        // it is never 0.
        std::size_t user = 0;
        bool tel = false;
        const bool boundary = at == 0 || !std::isalnum(static_cast<unsigned char>(message[at - 1]));
        if (boundary && StartsWithNoCase(message, at, "sips:")) {
            user = at + 5;
        } else if (boundary && StartsWithNoCase(message, at, "sip:")) {
            user = at + 4;
        } else if (boundary && StartsWithNoCase(message, at, "tel:")) {
            user = at + 4;
            tel = true;
        }
        // Not at a scheme: one character is copied and the scan moves on.
        if (user == 0) {
            out += message[at++];
            continue;
        }
        // A SIP address's user part ends at its "@"; a telephone address is all number.
        std::size_t end = user;
        bool digit = false;
        // A telephone number also ends at ';' and '?', where its parameters begin; a SIP user part
        // runs on through those, with '<' as one more stop. Example:
        // "tel:+4930123;phone-context=x" becomes "tel:<number>;phone-context=x".
        const char* stops = tel ? "@;>\" \t\r\n,?" : "@>\" \t\r\n,<";
        while (end < message.size() && std::strchr(stops, message[end]) == nullptr) {
            digit = digit || std::isdigit(static_cast<unsigned char>(message[end]));
            ++end;
        }
        // SIP text that stops anywhere but at '@' is a bare host, not a user part, and stays.
        const bool isUser = tel || (end < message.size() && message[end] == '@');
        // The scheme is copied with its own letter case.
        out.append(message, at, user - at);
        if (isUser && digit) {
            out += "<number>";
        } else {
            out.append(message, user, end - user);
        }
        // Scanning resumes at the stop character, so the host after '@' is copied one character at
        // a time and a later address in the same line is still found.
        at = end;
    }
    return out;
}

namespace {

// Receives every engine line at each level Configure enables. The text is formatted, masked and
// stamped before the lock is taken, so the lock guards only the file work.
void Write(void*, const char* domain, BctbxLogLevel level, const char* fmt, va_list args) {
    // The first formatting uses a copy, which leaves args unread for a second attempt when the
    // text does not fit.
    va_list copy;
    va_copy(copy, args);
    char small[1024];
    // vsnprintf returns the full length the text needs, however much fits; the 1024-byte stack
    // buffer covers most lines.
    int n = std::vsnprintf(small, sizeof(small), fmt, copy);
    va_end(copy);
    // A formatting error drops the line.
    if (n < 0) return;
    std::string message;
    if (static_cast<std::size_t>(n) < sizeof(small)) {
        message.assign(small, static_cast<std::size_t>(n));
    } else {
        // Longer text gets a buffer of exactly n bytes plus the terminator and is formatted again
        // from the untouched args.
        std::vector<char> big(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(big.data(), big.size(), fmt, args);
        message.assign(big.data(), static_cast<std::size_t>(n));
    }
    // These cheap searches let most lines skip the per-line scan; "uthorization" matches both
    // "Authorization" and "authorization".
    if (message.find("uthorization") != std::string::npos ||
        message.find("UTHORIZATION") != std::string::npos || message.find("response=") != std::string::npos)
        message = MaskCredentials(message);
    // Every scheme MaskNumbers looks for contains ':', so text without one cannot hold an address.
    if (message.find(':') != std::string::npos) message = MaskNumbers(message);

    timeval now{};
    gettimeofday(&now, nullptr);
    std::tm local{};
    time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    char stamp[64];
    // Local time to the second, then a colon and milliseconds: a tv_usec of 45678 gives ":045".
    std::size_t stampLength = std::strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(stamp + stampLength, sizeof(stamp) - stampLength, ":%03d",
                  static_cast<int>(now.tv_usec / 1000));
    // The line is the stamp, a space, the domain (empty when none), "-", the level name, "-", the
    // masked message and a newline.
    std::string line =
        std::string(stamp) + " " + (domain ? domain : "") + "-" + LevelName(level) + "-" + message + "\n";

    State& s = Log();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Nothing has been opened yet, or the last open failed: the line is dropped.
    if (s.file == nullptr) return;
    // Only a non-empty file rotates, so a single line larger than the limit still lands in the
    // fresh file instead of forcing another rotation. With a limit of 1000, a size of 990 and a
    // 20-byte line, the file is renamed "pjsua.log.1" (replacing an older one) and the line starts
    // a new "pjsua.log".
    if (s.rotateBytes > 0 && s.size > 0 && s.size + line.size() > s.rotateBytes) {
        std::fclose(s.file);
        std::rename(s.path.c_str(), (s.path + ".1").c_str());
        // OpenFile resets size to the fresh file's length.
        OpenFile(s);
        // If the new file cannot be opened, this line and every later one are dropped until
        // Configure opens a file again.
        if (s.file == nullptr) return;
    }
    // Size counts only lines written in full.
    if (std::fwrite(line.data(), 1, line.size(), s.file) == line.size()) s.size += line.size();
    // Warnings and errors reach the disk at once; the rest waits for Flush (once per
    // engine tick): a write per line would slow the engine's own thread down.
    if (level >= BCTBX_LOG_WARNING) {
        // The toolbox's level values rise with severity, so this branch covers warning, error and
        // fatal.
        std::fflush(s.file);
        s.unflushed = false;
    } else {
        // Flush empties the buffer later; the buffer also empties itself whenever it fills.
        s.unflushed = true;
    }
}

// Has the signature of the engine's log functions. Installed as the console handler, it makes
// console output vanish, while Write, which is added separately, still receives each line.
void Discard(const char*, BctbxLogLevel, const char*, va_list) {}

}  // namespace

// Reaches the engine through the LinphoneApi pointers, so the library must be loaded first.
void SilenceConsole() {
    // The engine remembers its own console handler and installs it whenever a core
    // is created unless one was given here: without this the ~150 start-up lines
    // of every engine start reached the terminal instead of "pjsua.log". (The call
    // is deprecated in favour of the logging service, which cannot replace the
    // console handler.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    linphone_core_set_log_handler(Discard);
#pragma GCC diagnostic pop
    // Replaces the toolbox's default handler too; handlers added with bctbx_add_log_handler, such
    // as the one wrapping Write, stay in place.
    bctbx_set_log_handler(Discard);
}

// Takes the same lock as Write, so a flush never lands in the middle of a line. The flag is
// cleared even when no file is open.
void Flush() {
    State& s = Log();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.file != nullptr && s.unflushed) std::fflush(s.file);
    s.unflushed = false;
}

// Call only after LinphoneApi::Load has succeeded. The file is reopened only when none is open or
// the folder changed; a repeated call with the same folder keeps the open file and updates only
// the limit.
void Configure(const std::string& dir, std::size_t rotateBytes) {
    State& s = Log();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // dir is used as given: an empty dir gives "/pjsua.log".
        const std::string path = dir + "/" + kFileName;
        if (s.file == nullptr || s.path != path) {
            // fclose writes out whatever the old file still buffers.
            if (s.file != nullptr) std::fclose(s.file);
            s.path = path;
            OpenFile(s);
        }
        s.rotateBytes = rotateBytes;
    }
    // Runs after the lock is released: any engine call below that logs enters Write, which takes
    // the same non-recursive mutex. The null check keeps a repeated Configure from adding Write a
    // second time.
    if (s.handler == nullptr) {
        s.handler = bctbx_create_log_handler(Write, nullptr, nullptr);
        bctbx_add_log_handler(s.handler);
    }
    // The console is silenced again on every Configure.
    SilenceConsole();
    // Every level bit is set on the logging service and on the toolbox's default domain (the null
    // name).
    const unsigned int everyLevel = LinphoneLogLevelDebug | LinphoneLogLevelTrace | LinphoneLogLevelMessage |
                                    LinphoneLogLevelWarning | LinphoneLogLevelError | LinphoneLogLevelFatal;
    linphone_logging_service_set_log_level_mask(linphone_logging_service_get(), everyLevel);
    bctbx_set_log_level_mask(nullptr, static_cast<int>(everyLevel));
    // The same mask is set on each named domain as well as on the default.
    for (const char* domain :
         {"PjsuaApp", "liblinphone", "belle-sip", "mediastreamer", "ortp", "bctbx", "bzrtp"})
        bctbx_set_log_level_mask(domain, static_cast<int>(everyLevel));
}

}  // namespace EngineLog
