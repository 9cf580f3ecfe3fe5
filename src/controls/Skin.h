#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QString>

class QPainter;
class QRect;

// What every skinned control shares: the fonts, the purple of the bands, the
// pictures addressed by resource number and the colour transforms of the image
// buttons.
namespace Skin {

// RGB(139,43,143): title bands, frames and page backgrounds between halves.
QColor Purple();

// The height of the purple title band of the skinned pop-ups.
constexpr int kTitleBandHeight = 30;

// The one look of every skinned pop-up (message box, popup frame, login
// window, charge tip): a white body, the purple title band across the top and
// a one-pixel purple frame round `rect`.
void PaintBandedFrame(QPainter& painter, const QRect& rect);

// The skin's face "微软雅黑" (asked for as the family list "Microsoft YaHei",
// "WenQuanYi Micro Hei", "Noto Sans CJK SC"), or another face when one is named.
// `pixels` is the character height (a negative height counts as its size), and
// `weight` is 1..1000 (400 normal).
QFont Font(int pixels, int weight = 400, const QString& face = QString());

// The resource path of a picture: type "PNG" -> ":/png/<id>.png",
// "GIF" -> ":/gif/<id>.gif", "ICON" -> ":/icon/<id>.png".
QString ResourcePath(int id, const QString& type = QStringLiteral("PNG"));

// A picture from the resources (a null image when there is none; that is
// reported once per picture with qWarning). Pictures are decoded once and kept
// (compacted, see Compact()).
QImage Picture(int id, const QString& type = QStringLiteral("PNG"));

// The look of an image button in one state, from the four-frame strip with
// this resource number: 0 normal = frame 0, 1 hover = frame 1 brightened,
// 2 pressed = frame 2, 3 disabled = frame 3 greyed (null when out of range or
// when there is no picture). Each look is made the first time it is asked for
// and kept, shared by every button of the strip; the strip itself is not kept,
// so the looks a button never shows cost no memory.
QImage ButtonFrame(int id, int state, const QString& type = QStringLiteral("PNG"));

// The same pixels in less memory: a picture of at most 256 distinct colours
// (alpha included) as an 8-bit indexed image with exactly those colours, one
// byte a pixel instead of four; any other picture unchanged. The skin keeps its
// pictures and button looks this way (the skin's art has few colours).
QImage Compact(const QImage& image);

// The program's icon (picture 128, "ICON") as a window icon, made from the
// decoded picture: an icon made from a file name would have Qt load every image
// format plugin to identify the file. Null when the picture is missing.
QIcon ProgramIcon();

// A picture from a file, read afresh on every call (the file may change); null
// when it cannot be read.
QImage PictureFile(const QString& path);

// The size a picture covers on screen, in logical pixels: a picture drawn for
// high-density screens has twice the pixels in the same place.
QSize Size(const QImage& image);

// Where frame `index` of a horizontal strip of `count` equal frames lies in the
// strip, in its pixels (empty when out of range).
QRect FrameRect(const QImage& strip, int index, int count = 4);
// Frame `index` of a horizontal strip of `count` equal frames (null when out of range).
QImage Frame(const QImage& strip, int index, int count = 4);

// The hover look of an image button: every colour channel c (0..1) becomes
// 1.05 * c + 0.05, clamped; alpha is kept.
QImage Brightened(const QImage& image);

// The disabled look: every colour channel becomes 0.3 R + 0.59 G + 0.11 B; alpha is kept.
QImage Greyed(const QImage& image);

}  // namespace Skin
