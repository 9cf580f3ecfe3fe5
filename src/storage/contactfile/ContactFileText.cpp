#include <cctype>
#include <string>
#include <vector>

#include "app/Gbk.h"
#include "contactfile/ContactFileParts.h"
#include "pinyin/Utf8Decode.h"

namespace ContactFileParts {

bool IsCleanUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const uint32_t c = DecodeUtf8(p, end);
        if (c >= kMalformedBase && c <= kMalformedBase + 0xFF) return false;
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || c == 0x7F) return false;
    }
    return true;
}

std::string Unfolded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        size_t next = i;
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') next = i + 1;
        if ((text[next] == '\n' || text[next] == '\r') && next + 1 < text.size() &&
            (text[next + 1] == ' ' || text[next + 1] == '\t')) {
            i = next + 1;
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

namespace {

bool IsCardStart(std::string_view bytes, size_t at) {
    static const char kBegin[] = "begin:vcard";
    if (bytes.size() - at < sizeof kBegin - 1) return false;
    for (size_t i = 0; i + 1 < sizeof kBegin; ++i) {
        if (std::tolower(static_cast<unsigned char>(bytes[at + i])) != kBegin[i]) return false;
    }
    return true;
}

// One card of a file that is not all UTF-8: its bytes (from its BEGIN line to
// the next card's), and which encodings read it cleanly (UTF-8 judged with the
// folds undone).
struct Card {
    std::string_view bytes;
    int line = 0;
    bool utf8 = false;
    std::string gbk;  // its GBK reading in UTF-8, when that is clean
};

// vCard files: all UTF-8, or else each card's encoding decided on its own, since
// phones and address books that join files put a GBK card among UTF-8 ones. A
// card only one encoding reads is read so; one both read (its bytes valid either
// way, as a short GBK name can be) goes with the cards that only one encoding
// reads, by their majority (UTF-8 on a tie).
bool DecodeCards(std::string_view bytes, std::string& utf8, std::string& error) {
    if (IsCleanUtf8(Unfolded(bytes))) {
        utf8.assign(bytes);
        return true;
    }
    std::vector<Card> cards;
    size_t cardStart = 0;
    int cardLine = 1;
    int line = 1;
    for (size_t pos = 0; pos <= bytes.size();) {
        if (pos == bytes.size() || (pos > cardStart && IsCardStart(bytes, pos))) {
            Card card;
            card.bytes = bytes.substr(cardStart, pos - cardStart);
            card.line = cardLine;
            card.utf8 = IsCleanUtf8(Unfolded(card.bytes));
            std::string converted = Gbk::ToUtf8(card.bytes);
            if (converted.find("\xEF\xBF\xBD") == std::string::npos && IsCleanUtf8(converted))
                card.gbk = std::move(converted);
            if (!card.utf8 && card.gbk.empty() && !card.bytes.empty()) {
                error = AtLine(card.line, "名片的文字编码无法识别（应为 UTF-8 或 GBK）");
                return false;
            }
            cards.push_back(std::move(card));
            cardStart = pos;
            cardLine = line;
            if (pos == bytes.size()) break;
        }
        // To the start of the next line (CRLF, LF or CR).
        const size_t end = bytes.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            pos = bytes.size();
        } else {
            pos = bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? end + 2 : end + 1;
            ++line;
        }
    }
    size_t onlyUtf8 = 0;
    size_t onlyGbk = 0;
    for (const Card& card : cards) {
        if (card.utf8 && card.gbk.empty()) ++onlyUtf8;
        if (!card.utf8 && !card.gbk.empty()) ++onlyGbk;
    }
    const bool bothAsGbk = onlyGbk > onlyUtf8;
    utf8.clear();
    utf8.reserve(bytes.size());
    for (const Card& card : cards) {
        if (card.utf8 && (card.gbk.empty() || !bothAsGbk)) {
            utf8.append(card.bytes);
        } else {
            utf8 += card.gbk;
        }
    }
    return true;
}

}  // namespace

bool DecodeText(std::string_view bytes, bool folded, std::string& utf8, std::string& error) {
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f') {
            error = "文件含有二进制内容，不是通讯录文件";
            return false;
        }
    }
    if (folded) return DecodeCards(bytes, utf8, error);
    if (IsCleanUtf8(bytes)) {
        utf8.assign(bytes);
        return true;
    }
    // Not UTF-8: the other encoding Chinese spreadsheets and phones write.
    std::string converted = Gbk::ToUtf8(bytes);
    if (converted.find("\xEF\xBF\xBD") != std::string::npos || !IsCleanUtf8(converted)) {
        error = "文件的文字编码无法识别（应为 UTF-8 或 GBK）";
        return false;
    }
    utf8 = std::move(converted);
    return true;
}

std::string AtLine(int line, const std::string& reason) {
    return "第" + std::to_string(line) + "行：" + reason;
}

}  // namespace ContactFileParts
