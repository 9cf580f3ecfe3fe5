/*
 * Encodes a list of ARGB frames as an animated GIF89a byte stream. Write first scans every frame
 * for pixels with alpha below 128, then ChoosePalette builds one palette shared by all frames from
 * the most frequent opaque colours, holding back the last slot for transparency when needed. Each
 * frame's pixels go through a Quantizer, which caches its nearest-colour lookups, are optionally
 * reordered into interlace passes, and are then handed to AppendLzw. The header, the global colour
 * table and a looping application extension are written once before the frames, and the trailer
 * byte after them.
 */
#include "GifWriter.h"

#include <QHash>
#include <algorithm>
#include <unordered_map>

namespace GifWriter {
namespace {

// Writes v as two bytes, low byte first, which is how GIF stores its 16-bit fields; 300 becomes
// 0x2C then 0x01.
void Put16(QByteArray& out, int v) {
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

// Chooses at most `limit` colours: all of them when they fit, otherwise the most
// frequent ones (the rest is mapped to the nearest chosen colour).
std::vector<QRgb> ChoosePalette(const std::vector<Frame>& frames, int limit) {
    // Pixels with alpha below 128 are skipped, and the alpha of the rest is forced to 255, so
    // colours that differ only in alpha share one count.
    QHash<QRgb, int> counts;
    for (const Frame& f : frames) {
        const QImage img = f.image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < img.height(); ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            for (int x = 0; x < img.width(); ++x) {
                if (qAlpha(line[x]) < 128) continue;
                ++counts[line[x] | 0xFF000000u];
            }
        }
    }
    std::vector<std::pair<int, QRgb>> byCount;
    byCount.reserve(counts.size());
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        byCount.push_back({it.value(), it.key()});
    // Higher counts come first, and ties go to the smaller colour value, so the palette does not
    // depend on hash order.
    std::sort(byCount.begin(), byCount.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    std::vector<QRgb> palette;
    for (const auto& [count, colour] : byCount) {
        if (int(palette.size()) == limit) break;
        palette.push_back(colour);
    }
    // When every pixel is transparent, one black entry keeps the palette non-empty.
    if (palette.empty()) palette.push_back(0xFF000000u);
    return palette;
}

// exact_ holds the palette's own colours plus every nearest match already computed, so each
// distinct colour is searched at most once.
class Quantizer {
public:
    explicit Quantizer(const std::vector<QRgb>& palette) : palette_(palette) {
        for (size_t i = 0; i < palette_.size(); ++i) exact_.emplace(palette_[i], int(i));
    }
    int Index(QRgb c) {
        // Alpha is forced opaque so that lookups match the opaque keys built from the palette.
        c |= 0xFF000000u;
        auto it = exact_.find(c);
        if (it != exact_.end()) return it->second;
        int best = 0;
        long bestDist = -1;
        for (size_t i = 0; i < palette_.size(); ++i) {
            const long dr = qRed(c) - qRed(palette_[i]);
            const long dg = qGreen(c) - qGreen(palette_[i]);
            const long db = qBlue(c) - qBlue(palette_[i]);
            const long d = dr * dr + dg * dg + db * db;
            // Only a strictly smaller distance replaces the best, so ties keep the earlier, more
            // frequent entry; -1 makes the first entry the starting best.
            if (bestDist < 0 || d < bestDist) {
                bestDist = d;
                best = int(i);
            }
        }
        exact_.emplace(c, best);
        return best;
    }

private:
    std::vector<QRgb> palette_;
    std::unordered_map<QRgb, int> exact_;
};

// LZW-compresses `indices` with the given minimum code size and appends the
// result as data sub-blocks (at most 255 bytes each) and the block terminator.
void AppendLzw(QByteArray& out, const std::vector<uint8_t>& indices, int minCodeSize) {
    // With minCodeSize 8, the clear code is 256, the end code is 257 and the first table code is
    // 258; codes start one bit wider than minCodeSize.
    const int clearCode = 1 << minCodeSize;
    const int endCode = clearCode + 1;
    int codeSize = minCodeSize + 1;
    int nextCode = endCode + 1;
    std::unordered_map<uint32_t, int> table;  // (prefix << 8 | byte) -> code

    QByteArray packed;
    uint32_t bitBuffer = 0;
    int bitCount = 0;
    auto putCode = [&](int code) {
        // Codes are packed least significant bit first. bitCount drops below 8 after each flush
        // and codes are at most 12 bits, so the buffer holds at most 20 bits.
        bitBuffer |= uint32_t(code) << bitCount;
        bitCount += codeSize;
        while (bitCount >= 8) {
            packed.append(char(bitBuffer & 0xFF));
            bitBuffer >>= 8;
            bitCount -= 8;
        }
    };

    putCode(clearCode);
    int prefix = -1;
    for (uint8_t value : indices) {
        if (prefix < 0) {
            prefix = value;
            continue;
        }
        // Prefix codes stay below 4096, so the key fits in 20 bits.
        const uint32_t key = (uint32_t(prefix) << 8) | value;
        auto it = table.find(key);
        if (it != table.end()) {
            prefix = it->second;
            continue;
        }
        putCode(prefix);
        // A new string gets the next code, and the width grows once nextCode passes 1 << codeSize,
        // up to 12 bits. Once 4096 codes are used, a clear code resets the table and the width
        // instead.
        if (nextCode < 4096) {
            table.emplace(key, nextCode++);
            if (nextCode > (1 << codeSize) && codeSize < 12) ++codeSize;
        } else {
            putCode(clearCode);
            table.clear();
            codeSize = minCodeSize + 1;
            nextCode = endCode + 1;
        }
        prefix = value;
    }
    // Flushes the pending string; empty input gives only the clear and end codes.
    if (prefix >= 0) putCode(prefix);
    putCode(endCode);
    if (bitCount > 0) packed.append(char(bitBuffer & 0xFF));

    out.append(char(minCodeSize));
    // Each sub-block is a length byte followed by up to 255 bytes: 600 packed bytes become blocks
    // of 255, 255 and 90, then the zero terminator.
    for (qsizetype pos = 0; pos < packed.size(); pos += 255) {
        const qsizetype n = std::min<qsizetype>(255, packed.size() - pos);
        out.append(char(n));
        out.append(packed.constData() + pos, n);
    }
    out.append(char(0));
}

}  // namespace

QByteArray Write(QSize screen, const std::vector<Frame>& frames) {
    // An empty screen, an empty frame list or any null frame image gives an empty result.
    if (frames.empty() || screen.isEmpty()) return {};
    bool anyTransparent = false;
    for (const Frame& f : frames) {
        if (f.image.isNull()) return {};
        const QImage img = f.image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < img.height() && !anyTransparent; ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            for (int x = 0; x < img.width(); ++x) {
                if (qAlpha(line[x]) < 128) {
                    anyTransparent = true;
                    break;
                }
            }
        }
    }
    // One slot is held back for transparency, so the chosen colours plus that slot never exceed
    // 256.
    std::vector<QRgb> palette = ChoosePalette(frames, anyTransparent ? 255 : 256);
    const int transparentIndex = anyTransparent ? int(palette.size()) : -1;
    if (anyTransparent) palette.push_back(0xFFFFFFFFu);
    // The smallest power-of-two table that holds the palette: 5 entries give tableBits 3 and a
    // table of 8, padded below with black.
    int tableBits = 1;
    while ((1 << tableBits) < int(palette.size())) ++tableBits;
    // The Quantizer gets the palette without the transparent slot, so opaque pixels never map to
    // it.
    Quantizer quantizer(std::vector<QRgb>(
        palette.begin(), palette.begin() + (anyTransparent ? palette.size() - 1 : palette.size())));

    QByteArray out("GIF89a");
    Put16(out, screen.width());
    Put16(out, screen.height());
    // 0x80 marks a global table, and the low bits hold tableBits - 1; for 8 entries the byte is
    // 0xF2.
    out.append(char(0x80 | 0x70 | (tableBits - 1)));          // global table, 8-bit colour resolution
    out.append(char(anyTransparent ? transparentIndex : 0));  // background colour index
    out.append(char(0));
    for (int i = 0; i < (1 << tableBits); ++i) {
        const QRgb c = i < int(palette.size()) ? palette[i] : 0xFF000000u;
        out.append(char(qRed(c)));
        out.append(char(qGreen(c)));
        out.append(char(qBlue(c)));
    }
    // NETSCAPE2.0 application extension: loop for ever.
    out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01", 16);
    Put16(out, 0);
    out.append(char(0));

    for (const Frame& f : frames) {
        const QImage img = f.image.convertToFormat(QImage::Format_ARGB32);
        out.append("\x21\xF9\x04", 3);
        // The packed field holds disposal in bits 2 to 4 and the transparency flag in bit 0.
        out.append(char(((f.disposal & 7) << 2) | (anyTransparent ? 1 : 0)));
        Put16(out, std::clamp(f.delayCs, 0, 65535));
        out.append(char(anyTransparent ? transparentIndex : 0));
        out.append(char(0));

        out.append(char(0x2C));
        Put16(out, f.offset.x());
        Put16(out, f.offset.y());
        Put16(out, img.width());
        Put16(out, img.height());
        out.append(char(f.interlaced ? 0x40 : 0));  // no local table

        std::vector<int> rows;
        if (f.interlaced) {
            // Rows are emitted in four passes; for a height of 5 the order is 0, 4, 2, 1, 3.
            for (auto [start, step] : {std::pair{0, 8}, std::pair{4, 8}, std::pair{2, 4}, std::pair{1, 2}}) {
                for (int y = start; y < img.height(); y += step) rows.push_back(y);
            }
        } else {
            for (int y = 0; y < img.height(); ++y) rows.push_back(y);
        }
        std::vector<uint8_t> indices;
        indices.reserve(size_t(img.width()) * img.height());
        for (int y : rows) {
            const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            for (int x = 0; x < img.width(); ++x) {
                if (anyTransparent && qAlpha(line[x]) < 128) {
                    indices.push_back(uint8_t(transparentIndex));
                } else {
                    indices.push_back(uint8_t(quantizer.Index(line[x])));
                }
            }
        }
        // The minimum code size is never below 2, so a 2-entry table still uses 2.
        AppendLzw(out, indices, std::max(2, tableBits));
    }
    out.append(char(0x3B));
    return out;
}

}  // namespace GifWriter
