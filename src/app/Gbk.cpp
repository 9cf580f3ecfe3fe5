#include "app/Gbk.h"

#include <iconv.h>

#include <cerrno>

namespace {

// iconv descriptors are not thread-safe; each thread keeps its own pair.
struct Converters {
    iconv_t toGbk = iconv_open("GBK", "UTF-8");
    iconv_t toUtf8 = iconv_open("UTF-8", "GBK");
    ~Converters() {
        if (toGbk != reinterpret_cast<iconv_t>(-1)) iconv_close(toGbk);
        if (toUtf8 != reinterpret_cast<iconv_t>(-1)) iconv_close(toUtf8);
    }
};

Converters& ThreadConverters() {
    thread_local Converters c;
    return c;
}

size_t Utf8SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

// Runs iconv over the whole input; on a byte sequence it cannot convert it
// appends `replacement` and skips `skip(input)` bytes.
template <typename Skip>
std::string Convert(iconv_t cd, std::string_view in, const char* replacement, Skip skip) {
    std::string out;
    if (cd == reinterpret_cast<iconv_t>(-1)) return out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    out.reserve(in.size() * 3 / 2 + 4);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buffer[1024];
    while (srcLeft > 0) {
        char* dst = buffer;
        size_t dstLeft = sizeof(buffer);
        size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, dst - buffer);
        if (rc == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL: an unconvertible or incomplete sequence.
            out.append(replacement);
            size_t n = skip(reinterpret_cast<const unsigned char*>(src), srcLeft);
            src += n;
            srcLeft -= n;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

}  // namespace

namespace Gbk {

std::string FromUtf8(std::string_view utf8) {
    return Convert(ThreadConverters().toGbk, utf8, "?", [](const unsigned char* p, size_t left) {
        size_t n = Utf8SequenceLength(p[0]);
        if (n > left) n = left;
        // Only skip a whole sequence when its continuation bytes are real ones.
        for (size_t i = 1; i < n; ++i) {
            if ((p[i] & 0xC0) != 0x80) return i;
        }
        return n;
    });
}

std::string ToUtf8(std::string_view gbk) {
    return Convert(ThreadConverters().toUtf8, gbk, "\xEF\xBF\xBD",
                   [](const unsigned char*, size_t) { return static_cast<size_t>(1); });
}

size_t ByteLength(std::string_view utf8) {
    return FromUtf8(utf8).size();
}

}  // namespace Gbk
