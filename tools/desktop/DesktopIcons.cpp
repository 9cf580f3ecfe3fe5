// Paints the program icon for the desktop's icon theme:
//   quelmi_desktop_icons <hicolor folder>
// writes <size>x<size>/apps/quelmi.png for 48, 128 and 256 pixels. The design is
// the skin's program icon (resource 128): a white handset on a purple rounded
// square, drawn at each size rather than scaled from the 64-pixel picture.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QtMath>
#include <cstdio>

namespace {

const QColor kPurpleDark(110, 30, 114);
const QColor kPurpleLight(160, 57, 164);
constexpr qreal kDesign = 64.0;  // the skin icon's own size; the drawing below is in its units

QPen RoundPen(const QColor& colour, qreal width) {
    QPen pen(colour, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// The handset inside the square `box`: a quarter-circle handle and two short
// bars for the ear and mouth pieces.
void Handset(QPainter& p, const QRectF& box) {
    const auto at = [&](qreal x, qreal y) {
        return QPointF(box.left() + x * box.width(), box.top() + y * box.height());
    };
    const auto s = [&](qreal v) { return v * box.width(); };
    const QPointF centre = at(0.98, 0.02);
    const qreal r = s(0.70);
    p.setBrush(Qt::NoBrush);
    p.setPen(RoundPen(Qt::white, s(0.17)));
    p.drawArc(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), 190 * 16, 70 * 16);
    p.setPen(RoundPen(Qt::white, s(0.25)));
    for (qreal deg : {192.0, 258.0}) {
        const qreal a = qDegreesToRadians(deg);
        const QPointF dir(qCos(a), -qSin(a));
        p.drawLine(centre + dir * (r + s(0.02)), centre + dir * (r - s(0.17)));
    }
}

QImage Icon(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / kDesign, size / kDesign);
    const QRectF r(0, 0, kDesign, kDesign);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, kPurpleLight);
    g.setColorAt(1, kPurpleDark);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(r.adjusted(2, 2, -2, -2), 14, 14);
    Handset(p, QRectF(r.center().x() - 18, r.center().y() - 18, 36, 36));
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: quelmi_desktop_icons <hicolor folder>\n");
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    int failures = 0;
    for (int size : {48, 128, 256}) {
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        const QString path = root.filePath(folder + QStringLiteral("/quelmi.png"));
        if (!root.mkpath(folder) || !Icon(size).save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
