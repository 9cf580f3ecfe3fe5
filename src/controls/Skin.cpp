/*
 * Implements the shared skin: the banded pop-up look, the font family list, resource paths, and
 * pictures decoded from the resources into one process-wide cache. The cache is keyed by path for
 * whole pictures and by path plus state for button looks. Picture() and ButtonFrame() both decode
 * through Load(), which picks the high-density file where one exists, and both pass the result
 * through Compact() before caching it. The strip a button look is cut from is decoded only for
 * that cut and then dropped. The cache is a plain QHash with no lock, so callers must keep to one
 * thread.
 */
#include "controls/Skin.h"

#include "SkinIndex.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QList>
#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <QtGlobal>
#include <algorithm>
#include <cmath>

namespace Skin {

// Order matters: the white body first, then the band over its top kTitleBandHeight pixels, then
// the outline last so neither fill covers it. The outline rectangle is shrunk by one pixel right
// and bottom because a one-pixel pen round a w x h rectangle covers w+1 x h+1 pixels.
void PaintBandedFrame(QPainter& painter, const QRect& rect) {
    painter.fillRect(rect, Qt::white);
    painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), kTitleBandHeight), Purple());
    painter.setPen(Purple());
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
}

namespace {

// Font() treats this name like an empty face: the family list already stands for it, so it is not
// put in front.
const QString kSkinFace = QStringLiteral("微软雅黑");

// A function-local static, built on first use, that holds every kept picture and button look for
// the life of the process; nothing removes an entry.
QHash<QString, QImage>& Cache() {
    static QHash<QString, QImage> cache;
    return cache;
}

// A screen with more than one device pixel per logical pixel (a scale of 150 %,
// 200 %, ...) anywhere on the desktop.
bool HighDensity() {
    // Uses the application-wide ratio, which Qt reports as the highest of all screens. False
    // before a QGuiApplication exists.
    return qGuiApp != nullptr && qGuiApp->devicePixelRatio() > 1.0;
}

// Decodes a picture of the resources, not kept (null and reported when missing).
QImage Load(const QString& path) {
    // On a high-density screen the picture drawn at twice the pixels, scaled down
    // where the screen needs less: sharp where a stretched one would blur.
    const QString dense = SkinIndex::HighDensityPath(path);
    // The dense file is used only when it exists; otherwise the ordinary file is decoded, even on
    // a high-density screen.
    const bool useDense = HighDensity() && QFile::exists(dense);
    QImage img(useDense ? dense : path);
    if (img.isNull()) {
        // Only the path actually tried is named. The callers that keep the result also cache this
        // null image, so each key is reported only once.
        qWarning("skin picture missing or unreadable: %s", qPrintable(useDense ? dense : path));
    } else {
        img = img.convertToFormat(QImage::Format_ARGB32);
        // A ratio of 2 makes the logical size half the pixel size, so the dense picture covers the
        // same place as the ordinary one; e.g. a 64x32 dense file covers 32x16 logical pixels.
        img.setDevicePixelRatio(useDense ? 2.0 : 1.0);
    }
    return img;
}

// A hit returns the cached image, a cached null image included, so a missing file is neither
// looked up nor reported again. QImage is implicitly shared, so handing out the cached image
// copies no pixels until someone writes to it.
QImage LoadKept(const QString& path) {
    auto& cache = Cache();
    auto it = cache.constFind(path);
    if (it != cache.constEnd()) return it.value();
    const QImage img = Compact(Load(path));
    cache.insert(path, img);
    return img;
}

// The key of one button look, e.g. "<path>#1" for the hover look. The '#' keeps these keys apart
// from the plain paths that LoadKept uses.
QString ButtonFrameKey(const QString& path, int state) {
    return path + QLatin1Char('#') + QString::number(state);
}

// Applies `f` to the colour of every pixel of a straight-alpha copy of `image`.
template <typename F>
QImage MapColours(const QImage& image, F f) {
    // The conversion gives a non-premultiplied ARGB32 copy, so f sees and returns straight colour
    // values; the input image is left as it is.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) line[x] = f(line[x]);
    }
    return out;
}

// Rounds to nearest, then clamps; e.g. 280.5 rounds to 281, which clamps to 255.
int Clamp255(double v) {
    return std::clamp(int(std::lround(v)), 0, 255);
}

}  // namespace

QColor Purple() {
    return QColor(139, 43, 143);
}

// Family names are tried in order, and a named face other than the skin's own goes first. The size
// is at least 1 and a negative size counts by its magnitude, e.g. -12 gives 12 and 0 gives 1. The
// weight is clamped to 1..1000 before the cast.
QFont Font(int pixels, int weight, const QString& face) {
    QFont font;
    QStringList families{QStringLiteral("Microsoft YaHei"), QStringLiteral("WenQuanYi Micro Hei"),
                         QStringLiteral("Noto Sans CJK SC")};
    if (!face.isEmpty() && face != kSkinFace) families.prepend(face);
    font.setFamilies(families);
    font.setPixelSize(std::max(1, std::abs(pixels)));
    font.setWeight(QFont::Weight(std::clamp(weight, 1, 1000)));
    return font;
}

// The type is compared case-insensitively. Any type other than GIF or ICON, an unknown one
// included, is treated as PNG.
QString ResourcePath(int id, const QString& type) {
    const QString t = type.toUpper();
    if (t == QLatin1String("GIF")) return SkinIndex::Path(id, SkinIndex::Kind::Gif);
    if (t == QLatin1String("ICON")) return SkinIndex::Path(id, SkinIndex::Kind::Icon);
    return SkinIndex::Path(id, SkinIndex::Kind::Png);
}

QImage Picture(int id, const QString& type) {
    return LoadKept(ResourcePath(id, type));
}

QImage ButtonFrame(int id, int state, const QString& type) {
    // States outside 0..3 return a null image without touching the cache.
    if (state < 0 || state > 3) return QImage();
    const QString path = ResourcePath(id, type);
    auto& cache = Cache();
    auto it = cache.constFind(ButtonFrameKey(path, state));
    if (it != cache.constEnd()) return it.value();
    // Decoded through Load() rather than LoadKept(), so the whole strip is freed once this look
    // has been cut from it.
    const QImage strip = Load(path);
    if (strip.isNull()) {
        // Reported once: every look of a missing strip is the null image.
        for (int s = 0; s < 4; ++s) cache.insert(ButtonFrameKey(path, s), strip);
        return strip;
    }
    QImage look = Frame(strip, state);  // a copy: the strip goes when this returns
    // Only the hover and disabled looks are transformed; the normal and pressed looks are used as
    // cut.
    if (state == 1) look = Brightened(look);
    if (state == 3) look = Greyed(look);
    // Compacted after the transform, because Brightened and Greyed return ARGB32 and their colours
    // may still fit in 256.
    look = Compact(look);
    cache.insert(ButtonFrameKey(path, state), look);
    return look;
}

// The first pass gives each distinct ARGB value a table index in first-seen order, e.g. pixels
// A,B,A,C give the table [A,B,C] and the indexes 0,1,0,2. It returns the input untouched as soon
// as a 257th colour appears. The second pass writes each pixel's index. The device pixel ratio is
// carried over, so Size() does not change.
QImage Compact(const QImage& image) {
    if (image.isNull() || image.format() == QImage::Format_Indexed8) return image;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QHash<QRgb, int> index;
    QList<QRgb> table;
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (index.contains(line[x])) continue;
            if (table.size() == 256) return image;  // too many colours: kept as it is
            index.insert(line[x], int(table.size()));
            table.append(line[x]);
        }
    }
    QImage out(argb.size(), QImage::Format_Indexed8);
    // Allocating the indexed image can fail for a very large size; the original picture is then
    // returned.
    if (out.isNull()) return image;
    out.setColorTable(table);
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        uchar* to = out.scanLine(y);
        for (int x = 0; x < argb.width(); ++x) to[x] = uchar(index.value(line[x]));
    }
    out.setDevicePixelRatio(image.devicePixelRatio());
    return out;
}

QIcon ProgramIcon() {
    // Goes through Picture(), so the icon is decoded once and then kept in the cache.
    const QImage icon = Picture(128, QStringLiteral("ICON"));
    return icon.isNull() ? QIcon() : QIcon(QPixmap::fromImage(icon));
}

// Bypasses both the cache and the high-density lookup. An empty path is refused before QImage
// tries to open it.
QImage PictureFile(const QString& path) {
    if (path.isEmpty()) return QImage();
    QImage img(path);
    return img.isNull() ? img : img.convertToFormat(QImage::Format_ARGB32);
}

QSize Size(const QImage& image) {
    // The pixel size divided by the device pixel ratio, rounded to whole pixels; e.g. 64x32 at
    // ratio 2 gives 32x16.
    return image.deviceIndependentSize().toSize();
}

// Each frame is the strip width divided by count, rounded down, so any leftover columns at the
// right belong to no frame. E.g. a 103-pixel strip of 4 frames gives frames 25 wide at x = 0, 25,
// 50 and 75.
QRect FrameRect(const QImage& strip, int index, int count) {
    if (strip.isNull() || count <= 0 || index < 0 || index >= count) return QRect();
    const int w = strip.width() / count;
    return QRect(index * w, 0, w, strip.height());
}

QImage Frame(const QImage& strip, int index, int count) {
    const QRect rect = FrameRect(strip, index, count);
    return rect.isNull() ? QImage() : strip.copy(rect);
}

QImage Brightened(const QImage& image) {
    return MapColours(image, [](QRgb c) {
        // Each channel v becomes round(1.05 v + 12.75), clamped; e.g. 100 gives 118 and 240 gives
        // 255.
        auto ch = [](int v) { return Clamp255((1.05 * v / 255.0 + 0.05) * 255.0); };
        return qRgba(ch(qRed(c)), ch(qGreen(c)), ch(qBlue(c)), qAlpha(c));
    });
}

QImage Greyed(const QImage& image) {
    return MapColours(image, [](QRgb c) {
        // A weighted sum; e.g. pure red (255,0,0) gives 76.5, which rounds to 77 for all three
        // channels.
        const int g = Clamp255(0.3 * qRed(c) + 0.59 * qGreen(c) + 0.11 * qBlue(c));
        return qRgba(g, g, g, qAlpha(c));
    });
}

}  // namespace Skin
