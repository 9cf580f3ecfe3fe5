/*
 * Decodes a GIF byte stream into GifImage frames: a bounds-checked Reader walks the header, colour
 * tables and blocks, and Lzw expands each image's code stream into colour indices. A graphic
 * control extension sets the delay, disposal and transparent index for the next image only. Each
 * image is painted into its own ARGB32 picture, with interlaced rows put back in order. Decoding
 * stops at the trailer, at an unknown block or at the first image that cannot be read, and keeps
 * the frames already made.
 */
#include "controls/GifImage.h"

#include <algorithm>
#include <array>

namespace {

// Checked against the screen and against each image, so the index buffer of one image is at most
// 4096 x 4096 bytes.
constexpr int kMaxSide = 4096;
constexpr int kMaxFrames = 4096;

// A cursor whose failure flag is sticky: once a read runs past the end, ok() stays false and every
// later U8 returns 0, so a caller can read a whole header and check once.
class Reader {
public:
    explicit Reader(const QByteArray& data) : data_(data) {}
    bool Has(qsizetype n) const { return pos_ + n <= data_.size(); }
    int U8() { return Has(1) ? uint8_t(data_[pos_++]) : (ok_ = false, 0); }
    // Little-endian: the bytes 0x40 0x01 give 0x0140 = 320.
    int U16() {
        const int lo = U8();
        return lo | (U8() << 8);
    }
    bool Skip(qsizetype n) {
        if (!Has(n)) return ok_ = false;
        pos_ += n;
        return true;
    }
    // Appends a run of data sub-blocks to `out` (or drops them when null).
    bool SubBlocks(QByteArray* out) {
        // Each sub-block is a length byte followed by that many bytes; a zero length ends the run,
        // and a length past the end fails the reader.
        for (;;) {
            const int n = U8();
            if (!ok_) return false;
            if (n == 0) return true;
            if (!Has(n)) return ok_ = false;
            if (out) out->append(data_.constData() + pos_, n);
            pos_ += n;
        }
    }
    bool ok() const { return ok_; }

private:
    const QByteArray& data_;
    qsizetype pos_ = 0;
    bool ok_ = true;
};

std::vector<QRgb> ReadTable(Reader& r, int packed) {
    // The low three bits N give 2^(N+1) entries of three bytes each, e.g. N = 7 gives 256; entries
    // read past the end come out black.
    std::vector<QRgb> table(size_t(1) << ((packed & 7) + 1));
    for (QRgb& c : table) {
        const int red = r.U8();
        const int green = r.U8();
        const int blue = r.U8();
        c = qRgb(red, green, blue);
    }
    return table;
}

// Decodes LZW data into `out` (sized to the frame); returns the pixel count written.
size_t Lzw(const QByteArray& data, int minCodeSize, std::vector<uint8_t>& out) {
    // With minCodeSize 8 the clear code is 256, the end code 257 and the first new code 258, and
    // codes start 9 bits wide.
    const int clearCode = 1 << minCodeSize;
    const int endCode = clearCode + 1;
    std::array<uint16_t, 4096> prefix{};
    std::array<uint8_t, 4096> suffix{};
    std::array<uint8_t, 4097> stack{};
    for (int i = 0; i < clearCode; ++i) suffix[i] = uint8_t(i);

    int codeSize = minCodeSize + 1;
    int next = endCode + 1;
    int previous = -1;
    int first = 0;
    size_t written = 0;
    uint32_t bits = 0;
    int bitCount = 0;
    qsizetype pos = 0;
    // Stops when the frame is full, the data runs out, an end code arrives or a code cannot be
    // valid; the caller gets the count reached.
    while (written < out.size()) {
        // Codes are packed least significant bit first across bytes.
        while (bitCount < codeSize && pos < data.size()) {
            bits |= uint32_t(uint8_t(data[pos++])) << bitCount;
            bitCount += 8;
        }
        if (bitCount < codeSize) break;
        int code = int(bits & ((1u << codeSize) - 1));
        bits >>= codeSize;
        bitCount -= codeSize;

        if (code == clearCode) {
            codeSize = minCodeSize + 1;
            next = endCode + 1;
            previous = -1;
            continue;
        }
        if (code == endCode) break;
        // The first code after a clear is a single index and becomes the base of the next table
        // entry.
        if (previous < 0) {
            if (code >= clearCode) break;  // a first code must be a root
            out[written++] = uint8_t(code);
            first = code;
            previous = code;
            continue;
        }
        const int incoming = code;
        size_t depth = 0;
        // A code not yet in the table can only be the one being built: the previous string plus
        // its own first index, so that index goes on the stack and the walk starts from the
        // previous code.
        if (code == next) {
            stack[depth++] = uint8_t(first);
            code = previous;
        } else if (code > next) {
            break;  // damaged data
        }
        // Walks the prefix chain, pushing indices from last to first; the depth bound ends a chain
        // that loops.
        while (code > endCode) {
            if (depth >= stack.size() - 1) return written;
            stack[depth++] = suffix[code];
            code = prefix[code];
        }
        if (code >= clearCode) break;
        first = code;
        stack[depth++] = uint8_t(first);
        while (depth > 0 && written < out.size()) out[written++] = stack[--depth];
        // The new entry is the previous string plus this string's first index. The width grows
        // when the next code would need another bit (next reaching 512 at 9 bits gives 10 bits),
        // up to 12; after 4096 entries the table stays full until a clear.
        if (next < 4096) {
            prefix[next] = uint16_t(previous);
            suffix[next] = uint8_t(first);
            ++next;
            if (next == (1 << codeSize) && codeSize < 12) ++codeSize;
        }
        // The code as read, not the one rewritten for the not-yet-defined case, is the base of the
        // next entry.
        previous = incoming;
    }
    return written;
}

}  // namespace

// Clearing first means a failed decode leaves an empty image.
bool GifImage::Decode(const QByteArray& data) {
    screen_ = QSize();
    frames_.clear();
    Reader r(data);
    if (!data.startsWith("GIF87a") && !data.startsWith("GIF89a")) return false;
    r.Skip(6);
    const int width = r.U16();
    const int height = r.U16();
    const int packed = r.U8();
    r.U8();  // background colour index: the control uses its own background
    r.U8();  // pixel aspect ratio
    // Reads past the end of a short header show up only here, through ok().
    if (!r.ok() || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
    std::vector<QRgb> globalTable;
    if (packed & 0x80) globalTable = ReadTable(r, packed);

    // Set by a graphic control extension, used by the next image only and reset after each image.
    int delay = 0;
    int disposal = 0;
    int transparent = -1;
    while (r.ok() && int(frames_.size()) < kMaxFrames) {
        const int block = r.U8();
        if (!r.ok() || block == 0x3B) break;
        if (block == 0x21) {
            const int label = r.U8();
            // Graphic control block: flags, delay and transparent index; the disposal is bits 2 to
            // 4 of the flags and bit 0 turns transparency on. A block shorter than 4 bytes is
            // skipped unread.
            if (label == 0xF9) {
                const int size = r.U8();
                if (size < 4) {
                    r.Skip(size);
                } else {
                    const int flags = r.U8();
                    delay = r.U16();
                    const int index = r.U8();
                    r.Skip(size - 4);
                    disposal = (flags >> 2) & 7;
                    transparent = (flags & 1) ? index : -1;
                }
            }
            // Reads the rest of the extension up to its terminator; any other extension is skipped
            // whole here.
            r.SubBlocks(nullptr);
            continue;
        }
        if (block != 0x2C) break;  // not a GIF block: stop here

        const int left = r.U16();
        const int top = r.U16();
        const int w = r.U16();
        const int h = r.U16();
        const int flags = r.U8();
        std::vector<QRgb> localTable;
        if (flags & 0x80) localTable = ReadTable(r, flags);
        const int minCodeSize = r.U8();
        QByteArray lzw;
        if (!r.ok() || !r.SubBlocks(&lzw)) break;
        const std::vector<QRgb>& table = localTable.empty() ? globalTable : localTable;
        // An impossible code size or no colour table ends decoding, keeping the frames already
        // made.
        if (minCodeSize < 2 || minCodeSize > 8 || table.empty()) break;
        // An oversized image is passed over after its data has been read, and its control values
        // are dropped with it.
        if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) {
            delay = disposal = 0;
            transparent = -1;
            continue;
        }

        std::vector<uint8_t> indices(size_t(w) * h, 0);
        const size_t written = Lzw(lzw, minCodeSize, indices);
        QImage image(w, h, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // Rows in file order; interlaced frames store rows 0,8,.. then 4,12,.. then 2,6,.. then 1,3,..
        std::vector<int> rowOrder;
        rowOrder.reserve(h);
        // E.g. an interlaced image 10 rows high gives rows 0, 8, 4, 2, 6, 1, 3, 5, 7, 9 in data
        // order.
        if (flags & 0x40) {
            for (auto [start, step] : {std::pair{0, 8}, std::pair{4, 8}, std::pair{2, 4}, std::pair{1, 2}}) {
                for (int y = start; y < h; y += step) rowOrder.push_back(y);
            }
        } else {
            for (int y = 0; y < h; ++y) rowOrder.push_back(y);
        }
        // Only the decoded indices are drawn, so a short stream leaves the rest transparent; the
        // transparent index is skipped the same way, and an index past the table is drawn black.
        for (size_t i = 0; i < written; ++i) {
            const int index = indices[i];
            if (index == transparent) continue;
            const int y = rowOrder[i / w];
            const int x = int(i % w);
            const QRgb c = index < int(table.size()) ? table[index] : qRgb(0, 0, 0);
            reinterpret_cast<QRgb*>(image.scanLine(y))[x] = c;
        }
        frames_.push_back(Frame{QRect(left, top, w, h), image, delay, disposal});
        delay = disposal = 0;
        transparent = -1;
    }
    if (frames_.empty()) return false;
    screen_ = QSize(width, height);
    return true;
}
