/*
 * Draws every skin bitmap in code instead of loading it from files. Paint maps an entry's id to
 * one picture, and PaintAnimation maps an id to a list of GIF frames. Most pictures are strips of
 * four equal frames side by side, built by Strip; a small glyph function draws each one into a
 * colour the strip chooses for the frame's State. Glyphs place their shapes in unit coordinates
 * through Unit, so one glyph can be drawn at any size. Every canvas comes from Blank, which reads
 * the scale last passed to SetScale, so that scale must be set before painting. Animation frames
 * are composed on white, and then their white is made transparent.
 */
#include "SkinPainter.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>
#include <functional>

namespace SkinPainter {
namespace {

const QColor kPurple(139, 43, 143);
const QColor kPurpleDark(110, 30, 114);
const QColor kPurpleLight(160, 57, 164);
const QColor kLilac(234, 216, 228);
const QColor kLilacPale(245, 240, 246);
const QColor kGreen(0, 152, 74);
const QColor kGreenLight(28, 186, 104);
const QColor kGreenDark(2, 128, 63);
const QColor kRed(206, 67, 69);
const QColor kRedLight(226, 96, 98);
const QColor kRedDark(165, 53, 54);
const QColor kText(72, 72, 72);
const QColor kGreyText(150, 150, 150);
const QColor kDisabled(190, 190, 190);
const QColor kWhite(255, 255, 255);

// The values match the frame order in a strip: Strip passes frame index s, counted from the left,
// as State(s).
enum State { Normal = 0, Hover = 1, Pressed = 2, Disabled = 3 };

// Uses a fallback list of CJK-capable families at a pixel size, so text height does not depend on
// screen DPI; weight is passed straight to QFont::Weight, where 400 is normal and 700 is bold.
QFont Font(int pixels, int weight = 400) {
    QFont f;
    f.setFamilies({QStringLiteral("Microsoft YaHei"), QStringLiteral("WenQuanYi Micro Hei"),
                   QStringLiteral("Noto Sans CJK SC")});
    f.setPixelSize(pixels);
    f.setWeight(QFont::Weight(weight));
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// Shared by every picture drawn after SetScale; it is always at least 1.
int g_scale = 1;

// A transparent picture of w x h logical pixels, drawn at the current scale.
QImage Blank(int w, int h) {
    // Physical size is the logical size times the scale, and the device pixel ratio lets painters
    // keep using logical coordinates; at scale 2, Blank(40, 40) holds 80x80 pixels and is painted
    // in 0..40.
    QImage img(w * g_scale, h * g_scale, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(g_scale);
    img.fill(Qt::transparent);
    return img;
}

void Antialias(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
}

// A strip of four frames; `paint` draws one frame into the rectangle given.
QImage Strip(int w, int h, const std::function<void(QPainter&, State, const QRectF&)>& paint) {
    // Frame s covers logical x from s * w to (s + 1) * w. With w 40, the Pressed frame spans 80 to
    // 120.
    QImage img = Blank(w * 4, h);
    QPainter p(&img);
    Antialias(p);
    for (int s = 0; s < 4; ++s) {
        // save and restore reset pen, brush and clip between frames, and the clip keeps any shape
        // that overflows its frame out of the next one.
        p.save();
        p.setClipRect(QRect(s * w, 0, w, h));
        paint(p, State(s), QRectF(s * w, 0, w, h));
        p.restore();
    }
    return img;
}

QImage Single(int w, int h, const std::function<void(QPainter&, const QRectF&)>& paint) {
    QImage img = Blank(w, h);
    QPainter p(&img);
    Antialias(p);
    paint(p, QRectF(0, 0, w, h));
    return img;
}

QRectF Centered(const QRectF& r, qreal w, qreal h) {
    return QRectF(r.center().x() - w / 2, r.center().y() - h / 2, w, h);
}

// Maps unit coordinates (0..1) of `box` to pixels.
struct Unit {
    QRectF box;
    // x and y scale separately with the box; box (10, 20, 40, 40) maps (0.5, 0.25) to (30, 30).
    QPointF operator()(qreal x, qreal y) const {
        return QPointF(box.left() + x * box.width(), box.top() + y * box.height());
    }
    // Lengths scale with the width only, so in a non-square box they follow its width.
    qreal s(qreal v) const { return v * box.width(); }
};

QPen RoundPen(const QColor& c, qreal width) {
    QPen pen(c, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// ----- glyphs, each drawn inside a square box -----

void Handset(QPainter& p, const QRectF& box, const QColor& c) {
    Unit u{box};
    p.save();
    p.setBrush(Qt::NoBrush);
    // The handle: a quarter circle bulging towards the lower left.
    const QPointF centre = u(0.98, 0.02);
    const qreal r = u.s(0.70);
    p.setPen(RoundPen(c, u.s(0.17)));
    p.drawArc(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), 190 * 16, 70 * 16);
    // Ear and mouth pieces: short thick bars pointing towards the centre.
    p.setPen(RoundPen(c, u.s(0.25)));
    // The two bars sit near the arc's ends. Screen y grows downward, so the sine is negated, and
    // each bar runs from just outside the arc radius to 0.17 inside it.
    for (qreal deg : {192.0, 258.0}) {
        const qreal a = qDegreesToRadians(deg);
        const QPointF dir(qCos(a), -qSin(a));
        const QPointF outer = centre + dir * (r + u.s(0.02));
        const QPointF inner = centre + dir * (r - u.s(0.17));
        p.drawLine(outer, inner);
    }
    p.restore();
}

void Person(QPainter& p, const QRectF& box, const QColor& c) {
    Unit u{box};
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QRectF(u(0.31, 0.10), u(0.69, 0.48)));
    QPainterPath body;
    // The torso ellipse extends below the box (to 1.30), so only its upper half is traced.
    const QRectF torso(u(0.12, 0.56), u(0.88, 1.30));
    body.moveTo(torso.left(), torso.center().y());
    // The arc starts at the left point and sweeps 180 degrees clockwise over the top to the right
    // point, and closeSubpath joins the ends with a straight base.
    body.arcTo(torso, 180, -180);
    body.closeSubpath();
    QPainterPath clip;
    // Clipping at 0.92 flattens the bottom of the shoulders above the box's lower edge.
    clip.addRect(QRectF(u(0.0, 0.0), u(1.0, 0.92)));
    p.drawPath(body.intersected(clip));
    p.restore();
}

// half is the arm length on each side of the centre, so the sign spans 2 * half.
void PlusSign(QPainter& p, const QPointF& centre, qreal half, const QColor& c, qreal width) {
    p.save();
    p.setPen(RoundPen(c, width));
    p.drawLine(centre - QPointF(half, 0), centre + QPointF(half, 0));
    p.drawLine(centre - QPointF(0, half), centre + QPointF(0, half));
    p.restore();
}

void Cross(QPainter& p, const QPointF& centre, qreal half, const QColor& c, qreal width) {
    p.save();
    p.setPen(RoundPen(c, width));
    p.drawLine(centre + QPointF(-half, -half), centre + QPointF(half, half));
    p.drawLine(centre + QPointF(-half, half), centre + QPointF(half, -half));
    p.restore();
}

void PersonPlus(QPainter& p, const QRectF& box, const QColor& c) {
    Unit u{box};
    // The person takes the upper-left 74% of the box, and the plus sits in the lower-right corner,
    // partly overlapping it.
    Person(p, QRectF(u(0.0, 0.04), u(0.74, 0.78)), c);
    PlusSign(p, u(0.80, 0.70), u.s(0.15), c, u.s(0.09));
}

void Gear(QPainter& p, const QRectF& box, const QColor& c) {
    Unit u{box};
    const QPointF centre = u(0.5, 0.5);
    QPainterPath gear;
    gear.addEllipse(centre, u.s(0.31), u.s(0.31));
    for (int i = 0; i < 8; ++i) {
        QPainterPath tooth;
        // Each tooth starts as a rounded rectangle straight above the centre, from 0.46 to 0.26 of
        // the width out, so it overlaps the 0.31 body. It is then rotated by i * 45 degrees,
        // giving 8 evenly spaced teeth.
        tooth.addRoundedRect(QRectF(-u.s(0.09), -u.s(0.46), u.s(0.18), u.s(0.2)), u.s(0.03), u.s(0.03));
        QTransform t;
        t.translate(centre.x(), centre.y());
        t.rotate(i * 45.0);
        gear = gear.united(t.map(tooth));
    }
    QPainterPath hole;
    hole.addEllipse(centre, u.s(0.13), u.s(0.13));
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // The body and the teeth are united into one path before the hole is cut, so the hole goes
    // through the whole shape.
    p.drawPath(gear.subtracted(hole));
    p.restore();
}

void Coin(QPainter& p, const QRectF& box, const QColor& c) {
    Unit u{box};
    p.save();
    p.setPen(QPen(c, u.s(0.08)));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(u(0.1, 0.1), u(0.9, 0.9)));
    p.setPen(c);
    // The font's pixel size is half the box width, truncated; a 32 px box gives 16.
    p.setFont(Font(int(u.s(0.5)), 700));
    p.drawText(box, Qt::AlignCenter, QStringLiteral("¥"));
    p.restore();
}

void Speaker(QPainter& p, const QRectF& box, const QColor& c, bool waves) {
    Unit u{box};
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    QPolygonF cone;
    cone << u(0.10, 0.36) << u(0.28, 0.36) << u(0.52, 0.14) << u(0.52, 0.86) << u(0.28, 0.64)
         << u(0.10, 0.64);
    p.drawPolygon(cone);
    if (waves) {
        p.setBrush(Qt::NoBrush);
        p.setPen(RoundPen(c, u.s(0.07)));
        // Both waves are arcs from -50 to +50 degrees around 3 o'clock, on circles of growing
        // size, so they open to the right of the cone.
        p.drawArc(QRectF(u(0.40, 0.32), u(0.76, 0.68)), -50 * 16, 100 * 16);
        p.drawArc(QRectF(u(0.34, 0.16), u(0.92, 0.84)), -50 * 16, 100 * 16);
    }
    p.restore();
}

void Microphone(QPainter& p, const QRectF& box, const QColor& c) {
    Unit u{box};
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(u(0.36, 0.06), u(0.64, 0.58)), u.s(0.14), u.s(0.14));
    p.setBrush(Qt::NoBrush);
    p.setPen(RoundPen(c, u.s(0.07)));
    // The arc starts at 9 o'clock and sweeps 180 degrees counter-clockwise through 6 o'clock,
    // forming the cradle under the capsule; the stem and base follow below.
    p.drawArc(QRectF(u(0.22, 0.14), u(0.78, 0.70)), 180 * 16, 180 * 16);
    p.drawLine(u(0.5, 0.72), u(0.5, 0.88));
    p.drawLine(u(0.34, 0.90), u(0.66, 0.90));
    p.restore();
}

void Bin(QPainter& p, const QRectF& box, const QColor& c) {
    Unit u{box};
    p.save();
    p.setPen(RoundPen(c, u.s(0.08)));
    p.setBrush(Qt::NoBrush);
    // The lid and its handle are stroked lines; the pen is then switched off so the trapezoid body
    // is filled without an outline.
    p.drawLine(u(0.18, 0.26), u(0.82, 0.26));
    p.drawLine(u(0.40, 0.14), u(0.60, 0.14));
    QPolygonF body;
    body << u(0.26, 0.34) << u(0.74, 0.34) << u(0.68, 0.88) << u(0.32, 0.88);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(body);
    p.restore();
}

void Card(QPainter& p, const QRectF& box, const QColor& c) {
    Unit u{box};
    p.save();
    p.setPen(QPen(c, u.s(0.07)));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(u(0.08, 0.2), u(0.92, 0.8)), u.s(0.08), u.s(0.08));
    Person(p, QRectF(u(0.16, 0.30), u(0.48, 0.72)), c);
    p.setPen(RoundPen(c, u.s(0.07)));
    p.drawLine(u(0.56, 0.40), u(0.82, 0.40));
    p.drawLine(u(0.56, 0.58), u(0.76, 0.58));
    p.restore();
}

void Pin(QPainter& p, const QRectF& box, const QColor& c) {
    Unit u{box};
    QPainterPath pin;
    // The outline starts at the bottom tip, curves up to the left side, follows the top half of a
    // circle and curves back to the tip; the hole is then cut out.
    pin.moveTo(u(0.5, 0.94));
    pin.cubicTo(u(0.30, 0.66), u(0.18, 0.52), u(0.18, 0.38));
    pin.arcTo(QRectF(u(0.18, 0.06), u(0.82, 0.70)), 180, -180);
    pin.cubicTo(u(0.82, 0.52), u(0.70, 0.66), u(0.5, 0.94));
    QPainterPath hole;
    hole.addEllipse(u(0.5, 0.38), u.s(0.12), u.s(0.12));
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(pin.subtracted(hole));
    p.restore();
}

void Magnifier(QPainter& p, const QRectF& box, const QColor& c) {
    Unit u{box};
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c, u.s(0.09)));
    p.drawEllipse(QRectF(u(0.10, 0.10), u(0.62, 0.62)));
    p.setPen(RoundPen(c, u.s(0.13)));
    // The handle starts inside the lens ring and is drawn with a thicker round pen than the ring.
    p.drawLine(u(0.58, 0.58), u(0.86, 0.86));
    // a small key inside the lens
    p.setPen(RoundPen(c, u.s(0.06)));
    p.drawEllipse(QRectF(u(0.22, 0.28), u(0.36, 0.42)));
    p.drawLine(u(0.36, 0.35), u(0.52, 0.35));
    p.drawLine(u(0.48, 0.35), u(0.48, 0.43));
    p.restore();
}

void Padlock(QPainter& p, const QRectF& box, const QColor& c) {
    Unit u{box};
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c, u.s(0.09)));
    // The shackle is the top half of an ellipse, and two short straight legs continue it down into
    // the body.
    p.drawArc(QRectF(u(0.28, 0.08), u(0.72, 0.58)), 0, 180 * 16);
    p.drawLine(u(0.28, 0.33), u(0.28, 0.46));
    p.drawLine(u(0.72, 0.33), u(0.72, 0.46));
    QPainterPath body;
    body.addRoundedRect(QRectF(u(0.16, 0.44), u(0.84, 0.92)), u.s(0.07), u.s(0.07));
    QPainterPath keyhole;
    keyhole.addEllipse(u(0.5, 0.62), u.s(0.07), u.s(0.07));
    // The keyhole is a circle plus a slot below it; both are cut out of the body together.
    keyhole.addRect(QRectF(u(0.47, 0.62), u(0.53, 0.80)));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(body.subtracted(keyhole));
    p.restore();
}

void Sheet(QPainter& p, const QRectF& box, const QColor& c) {
    Unit u{box};
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c, u.s(0.07), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPolygonF page;
    page << u(0.20, 0.08) << u(0.62, 0.08) << u(0.80, 0.26) << u(0.80, 0.92) << u(0.20, 0.92);
    p.drawPolygon(page);
    // The folded corner is the diagonal of the page polygon plus this right angle drawn inside it.
    p.drawPolyline(QPolygonF() << u(0.62, 0.08) << u(0.62, 0.26) << u(0.80, 0.26));
    p.setPen(c);
    p.setFont(Font(int(u.s(0.42)), 700));
    p.drawText(QRectF(u(0.2, 0.30), u(0.8, 0.86)), Qt::AlignCenter, QStringLiteral("¥"));
    p.restore();
}

void RefreshArrows(QPainter& p, const QRectF& box, const QColor& c, qreal rotation = 0) {
    Unit u{box};
    p.save();
    // Rotation turns around the box centre, so the arrows spin in place; UpdateSpinner turns them
    // 45 degrees per frame.
    p.translate(box.center());
    p.rotate(rotation);
    p.translate(-box.center());
    const QRectF ring(u(0.18, 0.18), u(0.82, 0.82));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c, u.s(0.11), Qt::SolidLine, Qt::FlatCap));
    // The two 130 degree arcs, 30 to 160 and 210 to 340, leave 50 degree gaps where the arrowheads
    // sit.
    p.drawArc(ring, 30 * 16, 130 * 16);
    p.drawArc(ring, 210 * 16, 130 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    const qreal r = ring.width() / 2;
    for (qreal endDeg : {160.0, 340.0}) {
        const qreal a = qDegreesToRadians(endDeg);
        const QPointF tip = box.center() + QPointF(qCos(a), -qSin(a)) * r;
        // This is the derivative of the point (cos a, -sin a) on the ring, so it points in the
        // direction in which the angle grows.
        const QPointF tangent(-qSin(a), -qCos(a));  // direction of travel (counter-clockwise)
        const QPointF normal(qCos(a), -qSin(a));
        const qreal len = u.s(0.2);
        QPolygonF head;
        // Each head is a triangle whose tip lies 0.9 of its length ahead along the ring and whose
        // base spans 0.55 of its length on each side of the ring line.
        head << tip + tangent * len * 0.9 << tip + normal * len * 0.55 << tip - normal * len * 0.55;
        p.drawPolygon(head);
    }
    p.restore();
}

// The caller-ID card: a phone outline showing a person and a number line.
void CallerCard(QPainter& p, const QRectF& box, const QColor& c) {
    Unit u{box};
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c, u.s(0.07)));
    p.drawRoundedRect(QRectF(u(0.26, 0.08), u(0.74, 0.92)), u.s(0.08), u.s(0.08));
    Person(p, QRectF(u(0.36, 0.22), u(0.64, 0.52)), c);
    p.setPen(RoundPen(c, u.s(0.06)));
    p.drawLine(u(0.36, 0.64), u(0.64, 0.64));
    p.drawLine(u(0.40, 0.76), u(0.60, 0.76));
    p.restore();
}

// ----- frame backgrounds -----

QColor StateMix(State s, const QColor& normal, const QColor& hover, const QColor& pressed,
                const QColor& disabled) {
    // Normal falls through to the return after the switch.
    switch (s) {
        case Hover:
            return hover;
        case Pressed:
            return pressed;
        case Disabled:
            return disabled;
        case Normal:
            break;
    }
    return normal;
}

// A disc button: coloured disc with a white glyph.
QImage DiscStrip(int size, const QColor& normal, const QColor& hover, const QColor& pressed,
                 const std::function<void(QPainter&, const QRectF&, const QColor&)>& glyph,
                 qreal glyphScale) {
    return Strip(size, size, [&](QPainter& p, State s, const QRectF& r) {
        // A disabled disc is always kDisabled, whatever colours the caller passes.
        const QColor disc = StateMix(s, normal, hover, pressed, kDisabled);
        p.setPen(Qt::NoPen);
        p.setBrush(disc);
        p.drawEllipse(r.adjusted(1, 1, -1, -1));
        // The glyph box is a fraction of the frame: size 22 with glyphScale 0.62 gives a centred
        // box about 13.6 px square.
        glyph(p, Centered(r, r.width() * glyphScale, r.height() * glyphScale), kWhite);
    });
}

// A flat button on a light page: glyph in grey, purple under the mouse.
QImage FlatGlyphStrip(int w, int h, qreal glyphSize,
                      const std::function<void(QPainter&, const QRectF&, const QColor&)>& glyph,
                      const QColor& normalColour = kText) {
    return Strip(w, h, [&](QPainter& p, State s, const QRectF& r) {
        // Only hover and pressed frames get a background, so normal and disabled show the page
        // behind.
        if (s == Hover || s == Pressed) {
            p.setPen(Qt::NoPen);
            p.setBrush(s == Hover ? kLilacPale : kLilac);
            p.drawRoundedRect(r.adjusted(2, 2, -2, -2), 4, 4);
        }
        const QColor c = StateMix(s, normalColour, kPurple, kPurpleDark, kDisabled);
        glyph(p, Centered(r, glyphSize, glyphSize), c);
    });
}

// A glyph on a purple title band: white, with a soft disc under the mouse.
QImage BandGlyphStrip(int size, const std::function<void(QPainter&, const QRectF&, const QColor&)>& glyph) {
    return Strip(size, size, [&](QPainter& p, State s, const QRectF& r) {
        if (s == Hover || s == Pressed) {
            p.setPen(Qt::NoPen);
            // The white overlay is half-transparent, and stronger when pressed (alpha 110) than on
            // hover (alpha 60).
            p.setBrush(QColor(255, 255, 255, s == Hover ? 60 : 110));
            p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 4, 4);
        }
        glyph(p, r, s == Disabled ? QColor(255, 255, 255, 110) : kWhite);
    });
}

// ----- individual pictures -----

QImage Tab(const QString& caption, const std::function<void(QPainter&, const QRectF&, const QColor&)>& icon) {
    return Strip(92, 89, [&](QPainter& p, State s, const QRectF& r) {
        QColor fg = kWhite;
        p.setPen(Qt::NoPen);
        if (s == Hover) {
            p.setBrush(QColor(255, 255, 255, 38));
            p.drawRect(r);
        } else if (s == Pressed) {
            p.setBrush(QColor(0, 0, 0, 45));
            p.drawRect(r);
        } else if (s == Disabled) {
            // The selected tab: a white tab joined to the white page below.
            p.setBrush(kWhite);
            // The bottom is pushed 12 px past the frame, so Strip's clip cuts off the lower
            // rounded corners and only the top corners stay round.
            p.drawRoundedRect(r.adjusted(3, 8, -3, 12), 6, 6);
            fg = kPurple;
        }
        // The icon box is 32 px square and starts 30 px from the left, which centres it in the 92
        // px frame.
        icon(p, QRectF(r.left() + 30, r.top() + 16, 32, 32), fg);
        p.setPen(fg);
        p.setFont(Font(14));
        p.drawText(QRectF(r.left(), r.top() + 52, r.width(), 24), Qt::AlignHCenter | Qt::AlignVCenter,
                   caption);
    });
}

QImage Key(const QString& digit, const QString& letters) {
    return Strip(145, 60, [&](QPainter& p, State s, const QRectF& r) {
        p.setPen(Qt::NoPen);
        // The disabled key keeps a white background; only its digit and letters turn grey.
        p.setBrush(StateMix(s, kWhite, QColor(248, 243, 248), kLilac, kWhite));
        p.drawRect(r);
        p.setPen(QColor(232, 232, 232));
        // Lines on half-pixel positions stay one pixel wide and sharp. Only the right and bottom
        // edges are drawn, so keys placed next to each other share one divider.
        p.drawLine(QPointF(r.right() + 0.5, r.top()), QPointF(r.right() + 0.5, r.bottom()));
        p.drawLine(QPointF(r.left(), r.bottom() + 0.5), QPointF(r.right(), r.bottom() + 0.5));
        const QColor digitColour = StateMix(s, kText, kPurple, kPurpleDark, kDisabled);
        p.setPen(digitColour);
        p.setFont(Font(26));
        // Without letters the digit moves 4 px lower to sit nearer the vertical middle.
        const qreal digitTop = letters.isEmpty() ? r.top() + 6 : r.top() + 2;
        p.drawText(QRectF(r.left(), digitTop, r.width(), 40), Qt::AlignCenter, digit);
        if (!letters.isEmpty()) {
            p.setPen(s == Disabled ? kDisabled : kGreyText);
            p.setFont(Font(10));
            p.drawText(QRectF(r.left(), r.top() + 38, r.width(), 16), Qt::AlignCenter, letters);
        }
    });
}

QImage GlyphKey(const QString& caption,
                const std::function<void(QPainter&, const QRectF&, const QColor&)>& glyph) {
    return Strip(145, 60, [&](QPainter& p, State s, const QRectF& r) {
        p.setPen(Qt::NoPen);
        p.setBrush(StateMix(s, kWhite, QColor(248, 243, 248), kLilac, kWhite));
        p.drawRect(r);
        p.setPen(QColor(232, 232, 232));
        p.drawLine(QPointF(r.right() + 0.5, r.top()), QPointF(r.right() + 0.5, r.bottom()));
        p.drawLine(QPointF(r.left(), r.bottom() + 0.5), QPointF(r.right(), r.bottom() + 0.5));
        const QColor c = StateMix(s, kPurple, kPurpleLight, kPurpleDark, kDisabled);
        // Without a caption the glyph is centred at 30 px; with one, a 24 px glyph sits left of
        // centre and the text starts 6 px before the centre.
        if (caption.isEmpty()) {
            glyph(p, Centered(r, 30, 30), c);
        } else {
            glyph(p, QRectF(r.center().x() - 34, r.center().y() - 12, 24, 24), c);
            p.setPen(c);
            p.setFont(Font(15));
            p.drawText(QRectF(r.center().x() - 6, r.top(), 50, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       caption);
        }
    });
}

void BackspaceGlyph(QPainter& p, const QRectF& box, const QColor& c) {
    Unit u{box};
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c, u.s(0.07), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPolygonF shape;
    shape << u(0.04, 0.5) << u(0.30, 0.2) << u(0.94, 0.2) << u(0.94, 0.8) << u(0.30, 0.8);
    p.drawPolygon(shape);
    p.restore();
    // Drawn after restore, since Cross sets and restores its own pen.
    Cross(p, u(0.62, 0.5), u.s(0.12), c, u.s(0.07));
}

QImage Header() {
    return Single(870, 89, [](QPainter& p, const QRectF& r) {
        QLinearGradient g(r.topLeft(), r.topRight());
        g.setColorAt(0, kPurple);
        g.setColorAt(1, QColor(124, 36, 130));
        p.fillRect(r, g);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 14));
        // The decorative circles partly lie outside the image, which cuts them off at its edges.
        p.drawEllipse(QPointF(240, 120), 130, 130);
        p.drawEllipse(QPointF(330, -40), 90, 90);
        p.setBrush(QColor(255, 255, 255, 9));
        p.drawEllipse(QPointF(470, 70), 70, 70);
    });
}

QImage PageHeader() {
    return Single(434, 115, [](QPainter& p, const QRectF& r) {
        QLinearGradient g(r.topLeft(), r.bottomRight());
        g.setColorAt(0, QColor(150, 58, 154));
        g.setColorAt(1, QColor(118, 34, 124));
        p.fillRect(r, g);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 16));
        p.drawEllipse(QPointF(380, 10), 80, 80);
        p.drawEllipse(QPointF(60, 130), 70, 70);
        // The Quelmi mark: a white disc with a purple handset.
        const QRectF disc(r.center().x() - 34, r.center().y() - 34, 68, 68);
        p.setBrush(kWhite);
        p.drawEllipse(disc);
        Handset(p, Centered(disc, 40, 40), kPurple);
        p.setPen(QColor(255, 255, 255, 60));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(disc.adjusted(-6, -6, 6, 6));
    });
}

QImage Logo(int size) {
    return Single(size, size, [](QPainter& p, const QRectF& r) {
        // The gradient centre is shifted up and left by 15% of the size, so the lighter purple
        // sits towards the top-left.
        QRadialGradient g(r.center() - QPointF(r.width() * 0.15, r.height() * 0.15), r.width() * 0.7);
        g.setColorAt(0, kPurpleLight);
        g.setColorAt(1, kPurple);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
        Handset(p, Centered(r, r.width() * 0.56, r.height() * 0.56), kWhite);
    });
}

QImage ProgramIcon() {
    return Single(64, 64, [](QPainter& p, const QRectF& r) {
        QLinearGradient g(r.topLeft(), r.bottomRight());
        g.setColorAt(0, kPurpleLight);
        g.setColorAt(1, kPurpleDark);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(r.adjusted(2, 2, -2, -2), 14, 14);
        Handset(p, Centered(r, 36, 36), kWhite);
    });
}

QImage ContactAvatar() {
    return Single(47, 47, [](QPainter& p, const QRectF& r) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(214, 190, 216));
        p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
        QPainterPath clip;
        clip.addEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
        // Clipping to the circle cuts off the person's body, which is shifted 7 px down past the
        // disc's lower edge.
        p.setClipPath(clip);
        Person(p, Centered(r, 38, 38).translated(0, 7), kWhite);
    });
}

QImage AccountAvatar() {
    return Single(50, 50, [](QPainter& p, const QRectF& r) {
        p.fillRect(r, kLilac);
        p.setClipRect(r);
        Person(p, Centered(r, 40, 40).translated(0, 7), QColor(168, 104, 172));
    });
}

QImage AvatarFrame() {
    return Single(58, 54, [](QPainter& p, const QRectF& r) {
        QPainterPath frame;
        frame.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        QPainterPath window;
        // With the 58x54 canvas, the window stays at (5, 4, 50, 50), so subtracting it leaves a
        // border 5 px wide at the sides, 4 px at the top and 3 px at the right.
        window.addRect(QRectF(5, 4, 50, 50).intersected(r));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 235));
        p.drawPath(frame.subtracted(window));
        p.setPen(QColor(255, 255, 255, 120));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    });
}

QImage VipButton() {
    return Strip(58, 22, [](QPainter& p, State s, const QRectF& r) {
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        const QColor top = StateMix(s, QColor(255, 214, 102), QColor(255, 226, 140), QColor(226, 170, 50),
                                    QColor(210, 210, 210));
        const QColor bottom = StateMix(s, QColor(238, 168, 36), QColor(248, 186, 60), QColor(204, 140, 20),
                                       QColor(180, 180, 180));
        g.setColorAt(0, top);
        g.setColorAt(1, bottom);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        // A radius of 10.5 is half the 21 px height left after the half-pixel inset, so the ends
        // are fully round.
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 10.5, 10.5);
        const QColor ink = s == Disabled ? QColor(120, 120, 120) : QColor(120, 60, 0);
        p.setPen(ink);
        p.setFont(Font(10));
        p.drawText(r, Qt::AlignCenter, QStringLiteral("升级为VIP"));
    });
}

QImage RefreshButton() {
    return Strip(56, 22, [](QPainter& p, State s, const QRectF& r) {
        // Fill alpha depends on the state: hover 70, normal 45, pressed 25, disabled 15.
        const int fill = s == Hover ? 70 : s == Pressed ? 25 : s == Disabled ? 15 : 45;
        p.setPen(QPen(QColor(255, 255, 255, s == Disabled ? 70 : 150), 1));
        p.setBrush(QColor(255, 255, 255, fill));
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 10.5, 10.5);
        RefreshArrows(p, QRectF(r.left() + 5, r.top() + 4, 14, 14),
                      s == Disabled ? QColor(255, 255, 255, 110) : kWhite);
    });
}

QImage MenuIcon(const std::function<void(QPainter&, const QRectF&, const QColor&)>& glyph) {
    // A single image, not a strip: the glyph is always purple and inset 2 px from each edge.
    return Single(28, 28, [&](QPainter& p, const QRectF& r) { glyph(p, r.adjusted(2, 2, -2, -2), kPurple); });
}

QImage CallerStrip(bool on) {
    return Strip(40, 40, [on](QPainter& p, State s, const QRectF& r) {
        p.setPen(Qt::NoPen);
        if (on) {
            p.setBrush(StateMix(s, kPurple, kPurpleLight, kPurpleDark, kDisabled));
            p.drawEllipse(r.adjusted(1, 1, -1, -1));
            CallerCard(p, Centered(r, 28, 28), kWhite);
            // a green "shown" dot
            p.setBrush(s == Disabled ? QColor(220, 220, 220) : kGreenLight);
            p.setPen(QPen(kWhite, 1.5));
            // The dot sits in the top-right corner, and its white outline separates it from the
            // disc.
            p.drawEllipse(QRectF(r.right() - 13, r.top() + 3, 10, 10));
        } else {
            // The off state is an outlined light disc whose ring and glyph take the state colour.
            p.setBrush(StateMix(s, QColor(240, 240, 240), kLilacPale, kLilac, QColor(245, 245, 245)));
            p.setPen(QPen(StateMix(s, QColor(190, 190, 190), kPurpleLight, kPurple, kDisabled), 1.5));
            p.drawEllipse(r.adjusted(1.5, 1.5, -1.5, -1.5));
            CallerCard(p, Centered(r, 28, 28),
                       StateMix(s, QColor(140, 140, 140), kPurple, kPurpleDark, kDisabled));
        }
    });
}

QImage CallerUnavailable() {
    return Single(40, 40, [](QPainter& p, const QRectF& r) {
        p.setPen(QPen(QColor(220, 220, 220), 1.5));
        p.setBrush(QColor(248, 248, 248));
        p.drawEllipse(r.adjusted(1.5, 1.5, -1.5, -1.5));
        CallerCard(p, Centered(r, 28, 28), QColor(205, 205, 205));
    });
}

// Composes an antialiased animation frame on white and turns the white
// background transparent, so the control's own background shows through.
QImage OnWhiteThenTransparent(const QImage& drawn) {
    QImage out(drawn.size(), QImage::Format_ARGB32);
    // Antialiased edges are blended onto opaque white, so each pixel ends up either fully opaque
    // or exactly white.
    out.fill(Qt::white);
    {
        QPainter p(&out);
        p.drawImage(0, 0, drawn);
    }
    for (int y = 0; y < out.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // Only pure white, with RGB exactly 0xFFFFFF, becomes fully transparent; a
            // half-covered purple edge pixel stays as an opaque light purple.
            if ((line[x] & 0xFFFFFF) == 0xFFFFFF) line[x] = 0;
        }
    }
    return out;
}

std::vector<GifWriter::Frame> LoginSpinner() {
    std::vector<GifWriter::Frame> frames;
    const int dots = 12;
    for (int k = 0; k < dots; ++k) {
        QImage img = Blank(100, 100);
        {
            QPainter p(&img);
            Antialias(p);
            p.setPen(Qt::NoPen);
            for (int i = 0; i < dots; ++i) {
                // The leading dot of frame k is dot k; a dot drawn in frame 3 at index 2 has age
                // 1, alpha 0.89 and radius 6.25.
                const int age = (k - i + dots) % dots;  // 0: the leading dot
                // Dots start at 12 o'clock and are placed clockwise, 30 degrees apart, on a circle
                // of radius 34 around the centre.
                const qreal a = qDegreesToRadians(90.0 - i * 360.0 / dots);
                const QPointF c(50 + 34 * qCos(a), 50 - 34 * qSin(a));
                QColor colour = kPurple;
                // Alpha falls by 0.11 per step of age down to a floor of 0.12, reached at age 8;
                // radius falls by 0.25 down to 4, reached at age 10.
                colour.setAlphaF(age == 0 ? 1.0 : qMax(0.12, 1.0 - age * 0.11));
                p.setBrush(colour);
                const qreal radius = age == 0 ? 7.0 : qMax(4.0, 6.5 - age * 0.25);
                p.drawEllipse(c, radius, radius);
            }
        }
        // The fields are image, offset, delay 8 hundredths of a second and disposal 2; interlacing
        // stays off.
        frames.push_back({OnWhiteThenTransparent(img), QPoint(0, 0), 8, 2});
    }
    return frames;
}

std::vector<GifWriter::Frame> UpdateSpinner() {
    std::vector<GifWriter::Frame> frames;
    const int count = 8;
    for (int k = 0; k < count; ++k) {
        QImage img = Blank(100, 100);
        {
            QPainter p(&img);
            Antialias(p);
            p.setPen(QPen(kLilac, 6));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPointF(50, 50), 40, 40);
            // The drawing turns by -45 degrees per frame, which is counter-clockwise on screen,
            // and after 8 frames it is back at the start.
            RefreshArrows(p, QRectF(22, 22, 56, 56), kPurple, -k * 45.0);
        }
        frames.push_back({OnWhiteThenTransparent(img), QPoint(0, 0), 10, 2});
    }
    return frames;
}

}  // namespace

void SetScale(int scale) {
    // Values below 1 become 1; only pictures drawn afterwards use the new scale.
    g_scale = scale < 1 ? 1 : scale;
}

QImage Paint(const SkinIndex::Entry& e) {
    using namespace std::placeholders;
    static const char* const kLetters[10] = {"+",   "",    "ABC",  "DEF", "GHI",
                                             "JKL", "MNO", "PQRS", "TUV", "WXYZ"};
    // digit indexes kLetters, so it must lie between 0 and 9.
    auto key = [](int digit) { return Key(QString::number(digit), QString::fromLatin1(kLetters[digit])); };
    switch (e.id) {
        case 7:
            return key(7);
        case 128:
            return ProgramIcon();
        case 170:
            return Header();
        case 177:
            return Tab(QStringLiteral("拨号"), Handset);
        case 178:
            return Tab(QStringLiteral("联系人"), Person);
        case 179:
            return Tab(QStringLiteral("设置"), Gear);
        case 180:
            return Tab(QStringLiteral("充值"), Coin);
        case 181:
        case 182:
        case 183:
        case 184:
        case 185:
        case 186:
        case 187:
            // Ids 181 to 187 give keys 0 to 6; 181 gives key 0.
            return key(e.id - 181);
        case 189:
        case 190:
            // Ids 189 and 190 give keys 8 and 9.
            return key(e.id - 181);
        case 191:
            return GlyphKey(QStringLiteral("添加"), PersonPlus);
        case 192:
            return GlyphKey(QString(), BackspaceGlyph);
        case 194:
            return BandGlyphStrip(
                24, [](QPainter& p, const QRectF& r, const QColor& c) { Cross(p, r.center(), 5, c, 2); });
        case 195:
            return BandGlyphStrip(24, [](QPainter& p, const QRectF& r, const QColor& c) {
                p.setPen(RoundPen(c, 2));
                p.drawLine(QPointF(r.center().x() - 6, r.center().y() + 3),
                           QPointF(r.center().x() + 6, r.center().y() + 3));
            });
        case 197:
            return FlatGlyphStrip(55, 40, 26, PersonPlus, kPurple);
        case 203:
            return PageHeader();
        case 205:
            return DiscStrip(22, kPurple, kPurpleLight, kPurpleDark, Person, 0.62);
        case 206:
            return DiscStrip(22, kGreen, kGreenLight, kGreenDark, PersonPlus, 0.66);
        case 208:
            return CallerStrip(false);
        case 209:
            return CallerUnavailable();
        case 210:
            return CallerStrip(true);
        case 211:
            return Logo(47);
        case 212:
            return ContactAvatar();
        case 213:
            return VipButton();
        case 216:
            return MenuIcon(Card);
        case 217:
            return MenuIcon(Pin);
        case 218:
            return MenuIcon(Magnifier);
        case 219:
            return MenuIcon(Padlock);
        case 220:
            return MenuIcon(Sheet);
        case 221:
            return MenuIcon([](QPainter& p, const QRectF& r, const QColor& c) { RefreshArrows(p, r, c); });
        case 223:
            return AccountAvatar();
        case 225:
            return RefreshButton();
        case 226:
            return DiscStrip(
                28, QColor(200, 200, 200), kPurpleLight, kPurpleDark,
                [](QPainter& p, const QRectF& r, const QColor& c) {
                    Cross(p, r.center(), r.width() * 0.22, c, r.width() * 0.14);
                },
                0.62);
        case 230:
            return DiscStrip(32, kGreen, kGreenLight, kGreenDark, Handset, 0.58);
        case 231:
            // The bind fixes waves to true and passes painter, box and colour through.
            return FlatGlyphStrip(60, 40, 28, std::bind(Speaker, _1, _2, _3, true));
        case 232:
            return FlatGlyphStrip(60, 40, 28, [](QPainter& p, const QRectF& r, const QColor& c) {
                Speaker(p, r, c, false);
                // The cross sits in the right quarter of the box and is always red, whatever the
                // state.
                Cross(p, QPointF(r.left() + r.width() * 0.76, r.center().y()), r.width() * 0.12, kRed,
                      r.width() * 0.08);
            });
        case 233:
            return FlatGlyphStrip(60, 40, 28, Microphone);
        case 236:
            return DiscStrip(32, kRed, kRedLight, kRedDark, Bin, 0.6);
        case 242:
            return AvatarFrame();
        default:
            break;
    }
    // Any other id gives a null image.
    return QImage();
}

std::vector<GifWriter::Frame> PaintAnimation(const SkinIndex::Entry& e) {
    switch (e.id) {
        case 169:
            return LoginSpinner();
        case 234:
            return UpdateSpinner();
        default:
            break;
    }
    // Any other id gives no frames.
    return {};
}

}  // namespace SkinPainter
