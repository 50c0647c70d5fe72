// The skin pictures, drawn with QPainter: one dark slate theme with a cyan accent.
// Glyphs are drawn on a 24-unit grid and scaled into their box.

#include "resources/SkinArt.h"

#include "resources/SkinBitmaps.h"
#include "resources/WindowControls.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace skin {
namespace {

// Theme colours.
const QColor kBaseTop(0x18, 0x1d, 0x24);
// Every picture below is drawn with these constants and SkinFont, so changing a colour here
// changes the background and all buttons together. kBaseTop and kBaseBottom are the two ends of
// the window's vertical gradient.
const QColor kBaseBottom(0x10, 0x14, 0x19);
const QColor kTitleTop(0x26, 0x2e, 0x38);
const QColor kTitleBottom(0x1b, 0x21, 0x29);
const QColor kPanel(0x1c, 0x22, 0x2a);
const QColor kPanelEdge(0x2c, 0x35, 0x40);
const QColor kFrame(0x33, 0x3e, 0x4b);
const QColor kScreen(0x0b, 0x0e, 0x12);
const QColor kInk(0xe2, 0xe8, 0xef);
const QColor kInkDim(0x8d, 0x9a, 0xaa);
const QColor kInkOff(0x4d, 0x57, 0x63);
// kAccent and kAccentDeep are the highlight pair: pressed faces, the round buttons, the active
// slider channel, the thumb and the selected tab all take their colours from them.
const QColor kAccent(0x2e, 0xb4, 0xea);
const QColor kAccentDeep(0x17, 0x6e, 0x98);
const QColor kFaceTop(0x32, 0x3c, 0x49);
const QColor kFaceBottom(0x23, 0x2a, 0x34);
const QColor kFaceEdge(0x43, 0x50, 0x60);
const QColor kOffFace(0x1d, 0x23, 0x2a);
const QColor kOffEdge(0x29, 0x31, 0x3a);
// kDanger is used for the close button's pressed fill, the muted speaker's cross, and the red dot
// on both the app icon and the title bar mark.
const QColor kDanger(0xd9, 0x3f, 0x45);
// The four kind colours tint only the glyphs of the recording-kind word buttons; their pressed
// pictures use lighter versions of them.
const QColor kDrive(0x3c, 0xc7, 0x7a);
const QColor kEvent(0xf0, 0x54, 0x4f);
const QColor kPark(0xf2, 0xb1, 0x3a);
const QColor kUser(0xb0, 0x84, 0xf5);

// The labels' own background, shared with the window's labels.
QColor LabelColour()
{
    // Read from SkinPalette's Base role on every call, so the label recesses and the lower end of
    // the selected tab follow that palette.
    return SkinPalette().color(QPalette::Base);
}

// Selects which picture of a button to draw. Normal gets the sheen line, Pressed moves the glyph
// one pixel right and down, and Disabled uses the flat dim colours.
enum class State { Normal, Pressed, Disabled };

QFont SkinFont(qreal px, bool bBold)
{
    // lround rounds the size to whole pixels, so 7.5 becomes 8 and 9.5 becomes 10: callers pass
    // fractional sizes but get whole ones.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(static_cast<int>(std::lround(px)));
    font.setBold(bBold);
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

QImage NewCanvas(int w, int h)
{
    // Premultiplied ARGB filled with transparent, so every pixel a picture does not paint stays
    // fully see-through.
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// Each picture function turns these on before drawing. The glyphs use fractional coordinates and
// would look jagged without them.
void Antialias(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

// ---- glyphs (24 x 24 units) -------------------------------------------------------------

using Glyph = void (*)(QPainter&, const QColor&);

// Round caps and joins keep short strokes and sharp corners soft when a glyph is scaled down.
QPen Stroke(const QColor& ink, qreal w)
{
    QPen pen(ink, w);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

void FillPath(QPainter& p, const QPainterPath& path, const QColor& ink)
{
    // Fills the shape and also outlines it with a 1.2-unit pen in the same ink. The shape grows by
    // 0.6 units on each side and its points are rounded off.
    p.setPen(Stroke(ink, 1.2));
    p.setBrush(ink);
    p.drawPath(path);
}

// Joins the points in order and closes the path back to the first point, so three points give a
// triangle.
QPainterPath Polygon(std::initializer_list<QPointF> pts)
{
    QPainterPath path;
    bool bFirst = true;
    for (const QPointF& pt : pts) {
        if (bFirst)
            path.moveTo(pt);
        else
            path.lineTo(pt);
        bFirst = false;
    }
    path.closeSubpath();
    return path;
}

void GlyphPlay(QPainter& p, const QColor& ink)
{
    FillPath(p, Polygon({{8.5, 5}, {19.5, 12}, {8.5, 19}}), ink);
}

void GlyphPause(QPainter& p, const QColor& ink)
{
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    // Two bars 4 units wide with a 3-unit gap between them, placed symmetrically about x = 12.
    p.drawRoundedRect(QRectF(6.5, 5, 4, 14), 1, 1);
    p.drawRoundedRect(QRectF(13.5, 5, 4, 14), 1, 1);
}

void GlyphStop(QPainter& p, const QColor& ink)
{
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawRoundedRect(QRectF(6.5, 6.5, 11, 11), 2, 2);
}

void GlyphPrev(QPainter& p, const QColor& ink)
{
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    // A bar on the left and a triangle pointing left at it. GlyphNext is its mirror image: 24 -
    // 18.5 = 5.5, which puts its bar from 15.9 to 18.5.
    p.drawRoundedRect(QRectF(5.5, 6, 2.6, 12), 0.8, 0.8);
    FillPath(p, Polygon({{18.5, 6.5}, {9.5, 12}, {18.5, 17.5}}), ink);
}

void GlyphNext(QPainter& p, const QColor& ink)
{
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawRoundedRect(QRectF(15.9, 6, 2.6, 12), 0.8, 0.8);
    FillPath(p, Polygon({{5.5, 6.5}, {14.5, 12}, {5.5, 17.5}}), ink);
}

// A circular arrow around "10": counter-clockwise for back, clockwise for forward.
void GlyphJump(QPainter& p, const QColor& ink, bool bForward)
{
    p.save();
    // For forward, x maps to 24 - x, which turns the arrow clockwise. The "10" is drawn after
    // restore, so its digits are never mirrored.
    if (bForward) {
        p.translate(24, 0);
        p.scale(-1, 1);
    }
    // The circle runs counter-clockwise and ends at the top in a head pointing left, into the gap.
    p.setPen(Stroke(ink, 1.7));
    p.setBrush(Qt::NoBrush);
    // Qt angles are in sixteenths of a degree and run counter-clockwise. The arc starts at 135
    // degrees and spans 315, ending at 90 (the top), which leaves a 45-degree gap at the upper
    // left.
    p.drawArc(QRectF(3, 3.5, 18, 18), 135 * 16, 315 * 16);
    // The head's tip at x = 8 points left into the gap. Its base is centred on y = 3.5, the top of
    // the circle of radius 9 around (12, 12.5).
    FillPath(p, Polygon({{8, 3.5}, {12.6, 0.4}, {12.6, 6.6}}), ink);
    p.restore();
    p.setPen(ink);
    p.setFont(SkinFont(7.5, true));
    // The font size is in glyph units, so the digits shrink with the glyph's box just as the
    // strokes do.
    p.drawText(QRectF(4, 7, 16, 11), Qt::AlignCenter, QStringLiteral("10"));
}

void GlyphBack(QPainter& p, const QColor& ink) { GlyphJump(p, ink, false); }
void GlyphForward(QPainter& p, const QColor& ink) { GlyphJump(p, ink, true); }

void GlyphOpen(QPainter& p, const QColor& ink)
{
    // Folder with an open front flap.
    p.setPen(Stroke(ink, 1.6));
    p.setBrush(Qt::NoBrush);
    // The back outline runs up the left side and over the tab, and stops at y = 10.5, where the
    // flap's top edge begins.
    QPainterPath back;
    back.moveTo(3.5, 18.5);
    back.lineTo(3.5, 6);
    back.lineTo(9, 6);
    back.lineTo(11, 8);
    back.lineTo(18.5, 8);
    back.lineTo(18.5, 10.5);
    p.drawPath(back);
    QColor fill = ink;
    // The flap is filled at 35 percent opacity so the outline behind it shows through.
    fill.setAlphaF(0.35);
    p.setBrush(fill);
    p.drawPath(Polygon({{3.5, 18.5}, {6.5, 10.5}, {21.5, 10.5}, {18.5, 18.5}}));
}

void GlyphCamera(QPainter& p, const QColor& ink)
{
    p.setPen(Stroke(ink, 1.6));
    p.setBrush(Qt::NoBrush);
    QPainterPath body;
    body.moveTo(3.5, 8);
    body.lineTo(7.5, 8);
    body.lineTo(9.5, 5.5);
    body.lineTo(14.5, 5.5);
    body.lineTo(16.5, 8);
    body.lineTo(20.5, 8);
    body.lineTo(20.5, 18.5);
    body.lineTo(3.5, 18.5);
    body.closeSubpath();
    p.drawPath(body);
    // The lens circle sits in the middle of the body, with a small filled dot at its upper right.
    p.drawEllipse(QPointF(12, 13), 3.6, 3.6);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(17.7, 10.4), 0.9, 0.9);
}

void GlyphGear(QPainter& p, const QColor& ink)
{
    QPainterPath gear;
    const int nTeeth = 8;
    const double kPi = 3.14159265358979;
    // There are 16 half-steps of 22.5 degrees. Even ones at radius 9.2 form the teeth and odd ones
    // at 6.9 form the gaps between them. Each half-step adds two points 0.32 of a step either side
    // of its centre, and joining them gives the sloped flanks.
    for (int i = 0; i < nTeeth * 2; ++i) {
        // Teeth: outer radius on even half-steps, body radius on odd ones, each spanning a band.
        const double a0 = (i - 0.32) * kPi / nTeeth;
        const double a1 = (i + 0.32) * kPi / nTeeth;
        const double r = (i % 2 == 0) ? 9.2 : 6.9;
        const QPointF p0(12 + r * std::cos(a0), 12 + r * std::sin(a0));
        const QPointF p1(12 + r * std::cos(a1), 12 + r * std::sin(a1));
        if (i == 0)
            gear.moveTo(p0);
        else
            gear.lineTo(p0);
        gear.lineTo(p1);
    }
    gear.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(QPointF(12, 12), 3, 3);
    p.setPen(Stroke(ink, 1.0));
    p.setBrush(ink);
    // Subtracting the hole leaves it transparent instead of painting it in a background colour.
    p.drawPath(gear.subtracted(hole));
}

void GlyphZoom(QPainter& p, const QColor& ink)
{
    p.setPen(Stroke(ink, 1.9));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(10.5, 10.5), 6.2, 6.2);
    p.setPen(Stroke(ink, 2.8));
    // The handle starts at 15.2, just outside the lens rim (10.5 + 6.2 × cos 45° ≈ 14.9), and is
    // drawn thicker than the ring.
    p.drawLine(QPointF(15.2, 15.2), QPointF(20, 20));
    p.setPen(Stroke(ink, 1.6));
    p.drawLine(QPointF(7.8, 10.5), QPointF(13.2, 10.5));
    p.drawLine(QPointF(10.5, 7.8), QPointF(10.5, 13.2));
}

void Corners(QPainter& p, const QColor& ink, bool bOutward)
{
    p.setPen(Stroke(ink, 1.9));
    p.setBrush(Qt::NoBrush);
    // a and b are the corner positions on both axes and l is the arm length. dx and dy point each
    // corner's arms towards the centre.
    const double a = 5, b = 19, l = 5;
    // Each corner: the two arms, pointing to the corner (outward) or away from it (inward).
    struct Corner { double x, y, dx, dy; };
    const Corner corners[] = {{a, a, 1, 1}, {b, a, -1, 1}, {a, b, 1, -1}, {b, b, -1, -1}};
    for (const Corner& c : corners) {
        if (bOutward) {
            p.drawLine(QPointF(c.x, c.y), QPointF(c.x + c.dx * l, c.y));
            p.drawLine(QPointF(c.x, c.y), QPointF(c.x, c.y + c.dy * l));
        } else {
            // Inward brackets have their corner point 4.5 units towards the centre, at (9.5, 9.5)
            // for the top-left one, with arms going back out towards the edge.
            const double cx = c.x + c.dx * 4.5, cy = c.y + c.dy * 4.5;
            p.drawLine(QPointF(cx, cy), QPointF(cx - c.dx * l, cy));
            p.drawLine(QPointF(cx, cy), QPointF(cx, cy - c.dy * l));
        }
    }
}

void GlyphFullScreen(QPainter& p, const QColor& ink) { Corners(p, ink, true); }
void GlyphRestore(QPainter& p, const QColor& ink) { Corners(p, ink, false); }

void GlyphMinimize(QPainter& p, const QColor& ink)
{
    p.setPen(Stroke(ink, 2.2));
    p.drawLine(QPointF(6.5, 16.5), QPointF(17.5, 16.5));
}

void GlyphClose(QPainter& p, const QColor& ink)
{
    p.setPen(Stroke(ink, 2.2));
    p.drawLine(QPointF(7, 7), QPointF(17, 17));
    p.drawLine(QPointF(17, 7), QPointF(7, 17));
}

void Speaker(QPainter& p, const QColor& ink)
{
    // The speaker's box and cone, shared by the sound and muted glyphs.
    FillPath(p, Polygon({{3.5, 9.2}, {7.5, 9.2}, {12, 5}, {12, 19}, {7.5, 14.8}, {3.5, 14.8}}), ink);
}

void GlyphSpeaker(QPainter& p, const QColor& ink)
{
    Speaker(p, ink);
    p.setPen(Stroke(ink, 1.7));
    p.setBrush(Qt::NoBrush);
    // Two sound waves: arcs from -55 to +55 degrees on the right of the cone, 8 and about 14 units
    // across.
    p.drawArc(QRectF(9, 8, 8, 8), -55 * 16, 110 * 16);
    p.drawArc(QRectF(7, 4.5, 14, 15), -55 * 16, 110 * 16);
}

void GlyphMuted(QPainter& p, const QColor& ink)
{
    Speaker(p, ink);
    // The cross ignores ink and is always a light red, so muting shows even on a pressed tile
    // whose glyph is white.
    p.setPen(Stroke(kDanger.lighter(120), 2.0));
    p.drawLine(QPointF(15, 9), QPointF(21, 15));
    p.drawLine(QPointF(21, 9), QPointF(15, 15));
}

void GlyphSun(QPainter& p, const QColor& ink)
{
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(12, 12), 4.2, 4.2);
    p.setPen(Stroke(ink, 1.8));
    const double kPi = 3.14159265358979;
    // Eight rays every 45 degrees, from radius 6.8 to 9.4, leaving a gap around the disc of radius
    // 4.2.
    for (int i = 0; i < 8; ++i) {
        const double a = i * kPi / 4;
        p.drawLine(QPointF(12 + 6.8 * std::cos(a), 12 + 6.8 * std::sin(a)),
                   QPointF(12 + 9.4 * std::cos(a), 12 + 9.4 * std::sin(a)));
    }
}

void GlyphFlip(QPainter& p, const QColor& ink)
{
    // A shape and its mirror image across a dashed axis.
    QPen axis = Stroke(ink, 1.3);
    axis.setDashPattern({1.5, 1.6});
    p.setPen(axis);
    p.drawLine(QPointF(3, 12), QPointF(21, 12));
    // The upper triangle is filled and its mirror below is only outlined, so the two halves can be
    // told apart.
    FillPath(p, Polygon({{7, 9.5}, {17, 9.5}, {12, 3.5}}), ink);
    p.setPen(Stroke(ink, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(Polygon({{7, 14.5}, {17, 14.5}, {12, 20.5}}));
}

void GlyphSwap(QPainter& p, const QColor& ink)
{
    p.setPen(Stroke(ink, 1.9));
    // Two opposite arrows: the upper one points right and the lower one points left.
    p.drawLine(QPointF(4, 8.5), QPointF(18, 8.5));
    p.drawLine(QPointF(20, 15.5), QPointF(6, 15.5));
    FillPath(p, Polygon({{16, 5}, {20.5, 8.5}, {16, 12}}), ink);
    FillPath(p, Polygon({{8, 12}, {3.5, 15.5}, {8, 19}}), ink);
}

void GlyphMap(QPainter& p, const QColor& ink)
{
    p.setPen(Stroke(ink, 1.6));
    QColor fill = ink;
    fill.setAlphaF(0.25);
    p.setBrush(fill);
    // Three panels of a folded map filled at 25 percent opacity, with the fold lines drawn over
    // them.
    p.drawPath(Polygon({{3, 6.5}, {9, 4.5}, {15, 6.5}, {21, 4.5}, {21, 17.5}, {15, 19.5}, {9, 17.5}, {3, 19.5}}));
    p.drawLine(QPointF(9, 4.5), QPointF(9, 17.5));
    p.drawLine(QPointF(15, 6.5), QPointF(15, 19.5));
}

void GlyphMapSize(QPainter& p, const QColor& ink)
{
    p.save();
    // Shrinks the map to 82 percent and shifts it down and left. A point x maps to 0.82x - 1, so
    // the right edge at 21 ends near 16.2, clear of the arrow that starts at 16.5.
    p.translate(-1, 1.5);
    p.scale(0.82, 0.82);
    GlyphMap(p, ink);
    p.restore();
    // Arrow out of the corner: make the map bigger or smaller.
    p.setPen(Stroke(ink, 1.8));
    p.drawLine(QPointF(16.5, 7.5), QPointF(22, 2));
    p.drawLine(QPointF(22, 2), QPointF(17.5, 2));
    p.drawLine(QPointF(22, 2), QPointF(22, 6.5));
}

void GlyphPin(QPainter& p, const QColor& ink)
{
    QPainterPath pin;
    pin.moveTo(12, 21.5);
    pin.cubicTo(7, 15, 5, 12.5, 5, 9.5);
    // A negative sweep is clockwise: the arc runs from 180 degrees over the top to 0, around the
    // centre (12, 9.5) that the hole shares.
    pin.arcTo(QRectF(5, 2.5, 14, 14), 180, -180);
    pin.cubicTo(19, 12.5, 17, 15, 12, 21.5);
    QPainterPath hole;
    hole.addEllipse(QPointF(12, 9.5), 2.6, 2.6);
    p.setPen(Stroke(ink, 1.0));
    p.setBrush(ink);
    p.drawPath(pin.subtracted(hole));
}

void GlyphVideo(QPainter& p, const QColor& ink)
{
    p.setPen(Stroke(ink, 1.3));
    p.setBrush(ink);
    p.drawRoundedRect(QRectF(2.5, 7, 13, 10), 2, 2);
    // The lens wedge widens from 2 units at the body to 9 units at its right end.
    p.drawPath(Polygon({{16.5, 11}, {21.5, 7.5}, {21.5, 16.5}, {16.5, 13}}));
}

void GlyphCar(QPainter& p, const QColor& ink)
{
    QPainterPath body;
    body.moveTo(2.5, 16);
    body.lineTo(2.5, 12.5);
    body.lineTo(5.5, 11.5);
    body.lineTo(8, 7);
    body.lineTo(16, 7);
    body.lineTo(18.5, 11.5);
    body.lineTo(21.5, 12.5);
    body.lineTo(21.5, 16);
    body.closeSubpath();
    QPainterPath window;
    window.addPolygon(QPolygonF({{8.8, 11.3}, {10, 8.6}, {14, 8.6}, {15.2, 11.3}}));
    window.closeSubpath();
    p.setPen(Stroke(ink, 1.0));
    p.setBrush(ink);
    // The window is cut out of the body. The wheels are drawn afterwards and overlap its lower
    // edge.
    p.drawPath(body.subtracted(window));
    p.drawEllipse(QPointF(7, 16.8), 2.3, 2.3);
    p.drawEllipse(QPointF(17, 16.8), 2.3, 2.3);
}

void GlyphEvent(QPainter& p, const QColor& ink)
{
    // Warning triangle.
    QPainterPath tri = Polygon({{12, 3}, {22, 20.5}, {2, 20.5}});
    QPainterPath bar;
    bar.addRoundedRect(QRectF(10.9, 8.5, 2.2, 7), 1, 1);
    bar.addEllipse(QPointF(12, 17.8), 1.3, 1.3);
    p.setPen(Stroke(ink, 1.4));
    p.setBrush(ink);
    // The exclamation bar and dot are cut out of the triangle, so whatever lies beneath shows
    // through them.
    p.drawPath(tri.subtracted(bar));
}

void GlyphPark(QPainter& p, const QColor& ink)
{
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    QPainterPath box;
    box.addRoundedRect(QRectF(3, 3, 18, 18), 4, 4);
    QPainterPath letter;
    QFont font = SkinFont(15, true);
    // The letter is a text path in a 15-unit bold font, placed by its baseline at (7.4, 17.9) and
    // cut out of the box.
    letter.addText(QPointF(7.4, 17.9), font, QStringLiteral("P"));
    p.drawPath(box.subtracted(letter));
}

void GlyphUser(QPainter& p, const QColor& ink)
{
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(12, 7.5), 4.3, 4.3);
    QPainterPath body;
    body.moveTo(3.5, 21);
    body.cubicTo(3.5, 14, 8, 13, 12, 13);
    body.cubicTo(16, 13, 20.5, 14, 20.5, 21);
    body.closeSubpath();
    p.drawPath(body);
}

void GlyphAll(QPainter& p, const QColor& ink)
{
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    // A 2 by 2 grid: i % 2 picks the column and i / 2 the row, so i = 3 gives the square at (13,
    // 13).
    for (int i = 0; i < 4; ++i)
        p.drawRoundedRect(QRectF(4 + (i % 2) * 9, 4 + (i / 2) * 9, 7, 7), 1.5, 1.5);
}

// Maps the 24-unit grid onto box: for a 22-pixel box the scale is 22 / 24 ≈ 0.917, and pen widths
// and fonts shrink with it. save and restore keep the caller's pen, brush and transform.
void DrawGlyph(QPainter& p, Glyph glyph, const QRectF& box, const QColor& ink)
{
    p.save();
    p.translate(box.topLeft());
    p.scale(box.width() / 24.0, box.height() / 24.0);
    glyph(p, ink);
    p.restore();
}

// ---- button faces ---------------------------------------------------------------------

struct FaceColours {
    QColor top, bottom, edge, ink;
};

FaceColours Face(State state, const QColor& accent = kAccent)
{
    // Pressed faces darken the accent (darker(170) divides brightness by 1.7), use the accent
    // itself as the edge and use white ink. Disabled is flat. Normal, and any state the switch
    // does not return for, falls through to the standard face.
    switch (state) {
    case State::Pressed: return {accent.darker(170), accent.darker(230), accent, QColor(0xff, 0xff, 0xff)};
    case State::Disabled: return {kOffFace, kOffFace, kOffEdge, kInkOff};
    case State::Normal: break;
    }
    return {kFaceTop, kFaceBottom, kFaceEdge, kInk};
}

void DrawFace(QPainter& p, const QRectF& rc, qreal radius, const FaceColours& c, bool bSheen)
{
    QLinearGradient grad(rc.topLeft(), rc.bottomLeft());
    grad.setColorAt(0, c.top);
    grad.setColorAt(1, c.bottom);
    p.setPen(QPen(c.edge, 1));
    p.setBrush(grad);
    // The 0.5 inset puts the 1-pixel edge on pixel centres, so it stays one crisp pixel wide
    // instead of blurring over two.
    p.drawRoundedRect(rc.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    if (bSheen) {
        // A faint light line under the top edge.
        p.setPen(QPen(QColor(255, 255, 255, 26), 1));
        // The line stops radius units short of each end so it stays inside the rounded corners.
        p.drawLine(QPointF(rc.left() + radius, rc.top() + 1.5), QPointF(rc.right() - radius, rc.top() + 1.5));
    }
}

// Square button with a glyph (the transport row and the title bar buttons).
QImage IconButton(int nSize, Glyph glyph, State state, qreal glyphSize, const QColor& pressedAccent = kAccent)
{
    QImage img = NewCanvas(nSize, nSize);
    QPainter p(&img);
    Antialias(p);
    const FaceColours c = Face(state, pressedAccent);
    // The corner radius grows with the size: 30 / 4.5 ≈ 6.7 for the transport buttons. Only Normal
    // gets the sheen.
    DrawFace(p, QRectF(0, 0, nSize, nSize), nSize / 4.5, c, state == State::Normal);
    const qreal off = state == State::Pressed ? 1 : 0;
    const qreal g = glyphSize;
    // The glyph is centred: a 22-unit glyph in a 30-pixel button starts at 4, or at 5 when
    // pressed.
    DrawGlyph(p, glyph, QRectF((nSize - g) / 2 + off, (nSize - g) / 2 + off, g, g), c.ink);
    return img;
}

// Title bar buttons: flatter, so they sit quietly in the bar.
QImage TitleButton(Glyph glyph, State state, const QColor& pressedFill)
{
    QImage img = NewCanvas(25, 25);
    QPainter p(&img);
    Antialias(p);
    // The 24-unit square at 0.5 keeps its 1-pixel edge on pixel centres inside the 25-pixel
    // canvas.
    QRectF rc(0.5, 0.5, 24, 24);
    if (state == State::Pressed) {
        p.setPen(QPen(pressedFill.lighter(130), 1));
        p.setBrush(pressedFill);
    } else {
        p.setPen(QPen(QColor(0x3a, 0x45, 0x53), 1));
        p.setBrush(QColor(0x2a, 0x32, 0x3d));
    }
    p.drawRoundedRect(rc, 5, 5);
    const qreal off = state == State::Pressed ? 1 : 0;
    // An 18-unit glyph at 3.5 is centred in the 25-pixel square.
    DrawGlyph(p, glyph, QRectF(3.5 + off, 3.5 + off, 18, 18), state == State::Pressed ? QColor(Qt::white) : kInk);
    return img;
}

// The big round PLAY / Pause buttons.
QImage RoundButton(Glyph glyph, State state)
{
    QImage img = NewCanvas(54, 54);
    QPainter p(&img);
    Antialias(p);
    const QPointF centre(27, 27);
    // Outer ring.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2f, 0x39, 0x45));
    // A flat ring of radius 26.6 comes first, then the gradient disc of radius 23.2 on top; the
    // 3.4-pixel difference shows as the rim.
    p.drawEllipse(centre, 26.6, 26.6);
    // The gradient's centre sits up and to the left of the button's centre (27, 27), lighting it
    // from that side.
    QRadialGradient grad(QPointF(22, 18), 36);
    if (state == State::Pressed) {
        grad.setColorAt(0, kAccent.darker(140));
        grad.setColorAt(1, kAccentDeep.darker(160));
    } else {
        grad.setColorAt(0, kAccent.lighter(118));
        grad.setColorAt(1, kAccentDeep);
    }
    p.setBrush(grad);
    p.drawEllipse(centre, 23.2, 23.2);
    if (state != State::Pressed) {
        p.setPen(QPen(QColor(255, 255, 255, 60), 1.2));
        p.setBrush(Qt::NoBrush);
        // A faint highlight arc over the top, from 40 to 140 degrees; pressed buttons lose it.
        p.drawArc(QRectF(6.5, 6.5, 41, 41), 40 * 16, 100 * 16);
    }
    const qreal off = state == State::Pressed ? 1 : 0;
    const QColor ink = state == State::Pressed ? QColor(0xd8, 0xe8, 0xf2) : QColor(Qt::white);
    // A 30-unit glyph placed at 12 is centred on 27.
    DrawGlyph(p, glyph, QRectF(12 + off, 12 + off, 30, 30), ink);
    return img;
}

// The wide toggles (161 x 24) and the recording-kind buttons (64/65 x 24): glyph and a word.
QImage WordButton(int w, int h, Glyph glyph, const QString& strWord, State state, const QColor& glyphColour,
                  qreal fontPx)
{
    QImage img = NewCanvas(w, h);
    QPainter p(&img);
    Antialias(p);
    const FaceColours c = Face(state);
    DrawFace(p, QRectF(0, 0, w, h), 5, c, state == State::Normal);
    const QFont font = SkinFont(fontPx, true);
    const QFontMetricsF fm(font);
    // The glyph is 9 pixels shorter than the button (15 for a 24-pixel button) and is followed by
    // a 4-pixel gap and the word.
    const qreal g = h - 9;
    const qreal gap = 4;
    const qreal textW = fm.horizontalAdvance(strWord);
    const qreal total = g + gap + textW;
    const qreal off = state == State::Pressed ? 1 : 0;
    // Glyph and word are centred as one group, but never start closer than 4 pixels to the left
    // edge; a group wider than the button then runs off the right end. For w = 161 and a 90-pixel
    // word, total is 109 and x0 is 26.
    const qreal x0 = std::max<qreal>(4, (w - total) / 2) + off;
    // An invalid colour means the glyph follows the face ink. Disabled always overrides it with
    // kInkOff, and a pressed button without its own colour uses white.
    QColor glyphInk = glyphColour.isValid() ? glyphColour : c.ink;
    if (state == State::Disabled)
        glyphInk = kInkOff;
    else if (state == State::Pressed && !glyphColour.isValid())
        glyphInk = Qt::white;
    DrawGlyph(p, glyph, QRectF(x0, (h - g) / 2 + off, g, g), glyphInk);
    p.setFont(font);
    p.setPen(c.ink);
    // The text rectangle reaches w pixels past the word's start; only its left edge and vertical
    // centre affect where the text lands.
    p.drawText(QRectF(x0 + g + gap, off, w, h), Qt::AlignVCenter | Qt::AlignLeft, strWord);
    return img;
}

// The two tabs over the small pane. The pressed picture is the selected tab.
QImage TabButton(Glyph glyph, const QString& strWord, State state)
{
    QImage img = NewCanvas(161, 24);
    QPainter p(&img);
    Antialias(p);
    QPainterPath tab;
    const QRectF rc(0.5, 0.5, 160, 30);   // runs below the picture: only the top corners round
    tab.addRoundedRect(rc, 6, 6);
    QColor top, bottom, edge, ink, glyphInk;
    switch (state) {
    case State::Pressed:
        top = QColor(0x33, 0x3f, 0x4c);
        // The selected tab fades to the label colour at its lower edge, while the other states
        // stay in darker slate tones.
        bottom = LabelColour();
        edge = kFrame.lighter(120);
        ink = Qt::white;
        glyphInk = kAccent;
        break;
    case State::Disabled:
        top = bottom = QColor(0x17, 0x1c, 0x22);
        edge = kOffEdge;
        ink = glyphInk = kInkOff;
        break;
    case State::Normal:
        top = QColor(0x22, 0x29, 0x32);
        bottom = QColor(0x1c, 0x22, 0x2a);
        edge = kPanelEdge;
        ink = kInkDim;
        glyphInk = kInkDim;
        break;
    }
    // The gradient spans the 24 visible rows, not the 30-unit height of the path.
    QLinearGradient grad(0, 0, 0, 24);
    grad.setColorAt(0, top);
    grad.setColorAt(1, bottom);
    p.setPen(QPen(edge, 1));
    p.setBrush(grad);
    p.drawPath(tab);
    if (state == State::Pressed) {
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        // An accent strip runs along the selected tab's top edge, inset 10 pixels on each side.
        p.drawRoundedRect(QRectF(10, 1, 141, 2.5), 1.2, 1.2);
    }
    const QFont font = SkinFont(11, true);
    const QFontMetricsF fm(font);
    const qreal g = 15, gap = 6;
    // Glyph, 6-pixel gap and word are centred together across the 161-pixel tab.
    const qreal x0 = (161 - (g + gap + fm.horizontalAdvance(strWord))) / 2;
    DrawGlyph(p, glyph, QRectF(x0, 5, g, g), glyphInk);
    p.setFont(font);
    p.setPen(ink);
    p.drawText(QRectF(x0 + g + gap, 2, 161, 22), Qt::AlignVCenter | Qt::AlignLeft, strWord);
    return img;
}

// Mute and rear flip: skin buttons that draw a 3-D edge of their own around the picture.
QImage ToggleTile(Glyph glyph, State state, const QColor& pressedInk)
{
    QImage img = NewCanvas(30, 30);
    QPainter p(&img);
    Antialias(p);
    const bool bOn = state == State::Pressed;
    QLinearGradient grad(0, 0, 0, 30);
    grad.setColorAt(0, bOn ? QColor(0x1a, 0x4f, 0x6b) : kFaceTop);
    grad.setColorAt(1, bOn ? QColor(0x12, 0x3a, 0x50) : kFaceBottom);
    // No edge or rounded corners are drawn: fillRect covers every pixel of the 30 by 30 tile, and
    // FinishOf lists these pictures as Opaque.
    p.fillRect(QRectF(0, 0, 30, 30), grad);
    const qreal off = bOn ? 1 : 0;
    DrawGlyph(p, glyph, QRectF(4 + off, 4 + off, 22, 22), bOn ? pressedInk : kInk);
    return img;
}

// Slider channels: a rounded groove in the middle rows; the rest is the key colour.
QImage Channel(int w, bool bActive)
{
    QImage img = NewCanvas(w, 16);
    QPainter p(&img);
    Antialias(p);
    // The groove takes rows 5 to 11 of the 16-pixel height, one pixel in from each end; pixels
    // outside it stay transparent.
    const QRectF groove(1, 5, w - 2, 6);
    // Active channels show the accent gradient; inactive ones show a recessed gradient from
    // near-black to slate.
    if (bActive) {
        QLinearGradient grad(0, 5, 0, 11);
        grad.setColorAt(0, kAccent.lighter(115));
        grad.setColorAt(1, kAccentDeep);
        p.setPen(QPen(kAccentDeep.darker(120), 1));
        p.setBrush(grad);
    } else {
        QLinearGradient grad(0, 5, 0, 11);
        grad.setColorAt(0, QColor(0x0d, 0x11, 0x15));
        grad.setColorAt(1, QColor(0x1f, 0x26, 0x2f));
        p.setPen(QPen(QColor(0x3a, 0x45, 0x52), 1));
        p.setBrush(grad);
    }
    p.drawRoundedRect(groove.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    return img;
}

QImage Thumb()
{
    QImage img = NewCanvas(16, 16);
    QPainter p(&img);
    Antialias(p);
    // An off-centre radial gradient puts the highlight up and to the left of the 16-pixel knob,
    // with an accent dot in the middle.
    QRadialGradient grad(QPointF(6, 5), 10);
    grad.setColorAt(0, QColor(0xff, 0xff, 0xff));
    grad.setColorAt(1, QColor(0xb4, 0xc2, 0xcf));
    p.setPen(QPen(kAccentDeep, 1.4));
    p.setBrush(grad);
    p.drawEllipse(QPointF(8, 8), 6.6, 6.6);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawEllipse(QPointF(8, 8), 2.2, 2.2);
    return img;
}

// Drawn on a 64-unit grid and scaled, so that every icon size is sharp.
QImage AppIcon(int nSize = 64)
{
    QImage img = NewCanvas(nSize, nSize);
    QPainter p(&img);
    Antialias(p);
    // Everything is drawn in 64 units: at nSize 32 the scale is 0.5, and at 256 it is 4.
    p.scale(nSize / 64.0, nSize / 64.0);
    QLinearGradient grad(0, 0, 0, 64);
    grad.setColorAt(0, QColor(0x2b, 0x35, 0x42));
    grad.setColorAt(1, QColor(0x14, 0x19, 0x1f));
    p.setPen(QPen(kFrame, 2));
    p.setBrush(grad);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 13, 13);
    QRadialGradient lens(QPointF(28, 26), 22);
    lens.setColorAt(0, kAccent.lighter(130));
    lens.setColorAt(0.6, kAccentDeep);
    lens.setColorAt(1, QColor(0x0c, 0x2c, 0x3d));
    p.setPen(QPen(QColor(0x5b, 0x6a, 0x7a), 4));
    p.setBrush(lens);
    // The lens sits at the centre with a 4-pixel grey rim, a white glint up and to the left, and a
    // red dot at the upper right.
    p.drawEllipse(QPointF(32, 32), 17, 17);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 150));
    p.drawEllipse(QPointF(26, 26), 4.5, 4.5);
    p.setBrush(kDanger);
    p.drawEllipse(QPointF(51, 13), 4, 4);
    return img;
}

// ---- the window background ------------------------------------------------------------

void Panel(QPainter& p, const QRectF& rc, qreal radius = 6)
{
    p.setPen(QPen(kPanelEdge, 1));
    p.setBrush(kPanel);
    // Inset by half a pixel as in DrawFace, so the panel's 1-pixel edge stays crisp.
    p.drawRoundedRect(rc.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// A frame just outside a control's rectangle.
void FrameAround(QPainter& p, const QRect& rc, const QColor& inside)
{
    p.setPen(QPen(kFrame, 1));
    p.setBrush(inside);
    // Grows the rectangle by half a pixel on each side so the 1-pixel edge falls on the pixels
    // just outside the control. For a control at x = 10 that is 100 wide, the edge covers columns
    // 9 and 110 and the fill covers 10 to 109.
    p.drawRect(QRectF(rc).adjusted(-0.5, -0.5, 0.5, 0.5));
}

// The recess a label's text sits in.
void LabelSlot(QPainter& p, const QRect& rc)
{
    p.setPen(Qt::NoPen);
    p.setBrush(LabelColour());
    // The recess reaches 3 pixels beyond the label on each side and 2 pixels above and below it.
    p.drawRoundedRect(QRectF(rc).adjusted(-3, -2, 3, 2), 3, 3);
}

// The recess a slider's channel runs in: the slider takes its channel picture's width.
void SliderSlot(QPainter& p, const WindowControl& slider)
{
    // The slot's width comes from the size of the slider's normal picture, not from rcNormal's
    // width.
    const QRect rc(slider.rcNormal.topLeft(), SkinBitmapSize(slider.nNormal));
    p.setPen(QPen(QColor(0x15, 0x1a, 0x20), 1));
    p.setBrush(QColor(0x18, 0x1d, 0x24));
    // A pill 15 pixels tall with radius 7, reaching 3.5 pixels beyond each end of the channel.
    p.drawRoundedRect(QRectF(rc.x() - 3.5, rc.y() + 0.5, rc.width() + 7, 15), 7, 7);
}

QRect ControlRect(int nId)
{
    const WindowControl* control = FindWindowControl(nId);
    // An id missing from the control table gives an empty QRect at the origin rather than an
    // error.
    return control ? control->rcNormal : QRect();
}

void Caption(QPainter& p, const QRectF& rc, const QString& str, const QColor& ink, qreal px, bool bBold,
             Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    p.setFont(SkinFont(px, bBold));
    p.setPen(ink);
    p.drawText(rc, align, str);
}

QImage Background()
{
    // The canvas has the window's full size of 975 by 635. Pane positions come from the control
    // table, while the separators and the legend below use fixed coordinates.
    QImage img = NewCanvas(975, 635);
    QPainter p(&img);
    Antialias(p);

    QLinearGradient base(0, 0, 0, 635);
    base.setColorAt(0, kBaseTop);
    base.setColorAt(1, kBaseBottom);
    p.fillRect(img.rect(), base);

    // Title bar with the program's mark and name; the window buttons sit at its right end.
    QLinearGradient title(0, 0, 0, 34);
    title.setColorAt(0, kTitleTop);
    title.setColorAt(1, kTitleBottom);
    p.fillRect(QRectF(0, 0, 975, 34), title);
    p.setPen(QPen(kPanelEdge, 1));
    // The title bar is the top 34 rows, closed by an edge line at 33.5 so that it falls on row 33.
    p.drawLine(QPointF(0, 33.5), QPointF(975, 33.5));
    {
        // A small lens mark lit from the upper left, with a red dot beside it as on the app icon.
        QRadialGradient lens(QPointF(16, 15), 9);
        lens.setColorAt(0, kAccent.lighter(125));
        lens.setColorAt(1, kAccentDeep.darker(130));
        p.setPen(QPen(QColor(0x5b, 0x6a, 0x7a), 2));
        p.setBrush(lens);
        p.drawEllipse(QPointF(18, 17), 8, 8);
        p.setPen(Qt::NoPen);
        p.setBrush(kDanger);
        p.drawEllipse(QPointF(28, 8), 2.2, 2.2);
    }
    Caption(p, QRectF(36, 4, 300, 26), QStringLiteral("Orvale"), kInk, 15, true);
    // The second part of the name starts after the bold first word and one space, measured with
    // the same font so the two parts read as one line.
    const qreal nameW = QFontMetricsF(SkinFont(15, true)).horizontalAdvance(QStringLiteral("Orvale "));
    Caption(p, QRectF(36 + nameW, 4, 300, 26), QStringLiteral("QT350 PC Viewer"), kInkDim, 15, false);

    // Heading over the big pane, left of the view buttons.
    Caption(p, QRectF(8, 38, 300, 24), QStringLiteral("DRIVE RECORDER PLAYBACK"), kInkOff.lighter(135), 10, true);

    const QRect rcFront = ControlRect(IDC_PICTURE_FRONT);
    const QRect rcRear = ControlRect(IDC_PICTURE_REAR);
    const QRect rcList = ControlRect(IDC_LIST_FILENAME);
    const QRect rcGraph = ControlRect(IDC_GRAPH);
    const QColor faint(0x1b, 0x22, 0x2a);

    // Big pane (front picture or map) and its frame, with a faint camera where no picture is shown.
    FrameAround(p, rcFront, kScreen);
    // Centred by taking 36 from the pane's centre in each direction, giving a 72-pixel square.
    DrawGlyph(p, GlyphVideo, QRectF(QRectF(rcFront).center() - QPointF(36, 36), QSizeF(72, 72)), faint);

    // The recording list and the small pane with its two tabs.
    FrameAround(p, rcList, QColor(0x0e, 0x12, 0x16));
    // The union of the two tab rectangles, with a line under them. QRect's right() is left + width
    // - 1, so the + 1 carries the line to the far edge of the last pixel.
    const QRect rcTabs = ControlRect(IDC_BUTTON_VIDEOTAB) | ControlRect(IDC_BUTTON_MAPTAB);
    p.setPen(QPen(kFrame, 1));
    p.drawLine(QPointF(rcTabs.left(), rcTabs.bottom() + 0.5), QPointF(rcTabs.right() + 1, rcTabs.bottom() + 0.5));
    FrameAround(p, rcRear, kScreen);
    DrawGlyph(p, GlyphPin, QRectF(QRectF(rcRear).center() - QPointF(22, 22), QSizeF(44, 44)), faint);

    // Transport panel under the big pane: time labels, position track, the button row.
    const qreal transportTop = rcFront.y() + rcFront.height() + 3;
    Panel(p, QRectF(rcFront.x(), transportTop, rcFront.width(), rcGraph.y() - 5 - transportTop));
    // Sound and picture panel under the small pane.
    const qreal soundTop = rcRear.y() + rcRear.height() + 5;
    Panel(p, QRectF(rcRear.x() - 1, soundTop, rcRear.width() + 2, rcGraph.y() - 5 - soundTop));
    // Drawn after the panels, so the label and slider recesses sit on top of them; other kinds of
    // control get nothing here.
    for (const WindowControl& control : WindowControls()) {
        if (control.kind == WindowControlKind::Label)
            LabelSlot(p, control.rcNormal);
        else if (control.kind == WindowControlKind::Slider)
            SliderSlot(p, control);
    }
    p.setPen(QPen(kPanelEdge, 1));
    const QRect rcPosition = ControlRect(IDC_SLIDER_POSITION);
    const qreal underPosition = rcPosition.y() + rcPosition.height() + 5.5;
    // A divider 5.5 pixels under the position slider, inset 8 pixels from the pane's left edge and
    // 7 pixels from its right edge.
    p.drawLine(QPointF(rcFront.x() + 8, underPosition), QPointF(rcFront.right() - 7, underPosition));
    // Separators between the button groups: files | playback | tools.
    for (int x : {71, 422}) {
        p.drawLine(QPointF(x + 0.5, 466), QPointF(x + 0.5, 504));
    }
    p.drawLine(QPointF(810.5, 463), QPointF(810.5, 505));
    // The small tracks' names under them, and marks at their ends.
    const struct { int nId; const char* pszName; } smallTracks[] = {{IDC_SLIDER_VOLUME, "VOLUME"}, {IDC_SLIDER_BRIGHTNESS, "BRIGHT"}};
    for (const auto& track : smallTracks) {
        const QRect rc = ControlRect(track.nId);
        Caption(p, QRectF(rc.x(), rc.bottom() + 1, rc.width(), 14), QString::fromLatin1(track.pszName), kInkOff.lighter(135), 9,
                true, Qt::AlignCenter);
        p.setPen(QPen(kInkOff, 1));
        // Short ticks from 11 to 5 pixels above each track's ends, 3.5 pixels in from the left end
        // and 2.5 pixels in from the right end.
        p.drawLine(QPointF(rc.x() + 3.5, rc.y() - 11), QPointF(rc.x() + 3.5, rc.y() - 5));
        p.drawLine(QPointF(rc.right() - 2.5, rc.y() - 11), QPointF(rc.right() - 2.5, rc.y() - 5));
    }

    // G-sensor graph with its legend.
    Panel(p, QRectF(rcFront.x(), rcGraph.y() - 3, rcRear.right() + 2 - rcFront.x(), rcGraph.height() + 9));
    FrameAround(p, rcGraph, QColor(1, 0, 0));
    p.save();
    // Moves the origin 13 pixels left of the graph at its vertical middle and turns it by -90
    // degrees, so the label reads upwards and is centred on the graph's height.
    p.translate(rcGraph.x() - 13, rcGraph.y() + rcGraph.height() / 2);
    p.rotate(-90);
    Caption(p, QRectF(-50, -8, 100, 16), QStringLiteral("G-SENSOR"), kInkOff.lighter(135), 10, true,
            Qt::AlignCenter);
    p.restore();
    Caption(p, QRectF(808, 526, 150, 18), QStringLiteral("G-SENSOR"), kInkDim, 11, true);
    const struct { const char* pszAxis; QColor colour; } axes[] = {
        {"X", QColor(0, 0, 255)}, {"Y", QColor(255, 255, 0)}, {"Z", QColor(255, 0, 0)}};
    for (int i = 0; i < 3; ++i) {
        // Legend rows are 22 pixels apart starting at y = 556, each a 30-pixel line in the axis
        // colour followed by the axis name.
        const qreal y = 556 + i * 22;
        p.setPen(QPen(axes[i].colour, 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(812, y), QPointF(842, y));
        Caption(p, QRectF(852, y - 9, 110, 18), QString::fromLatin1(axes[i].pszAxis) + QStringLiteral(" axis"),
                kInk, 11, false);
    }
    return img;
}

}  // namespace

Finish FinishOf(int nId)
{
    // The background and the app icon are Plain; the tabs and the mute and flip tiles are Opaque;
    // every other id, including ids DrawPicture does not know, is Keyed.
    switch (nId) {
    case IDB_BACKGROUND:
    case IDI_APP_ICON:
        return Finish::Plain;
    case IDB_MAPTAB: case IDB_MAPTAB_DOWN: case IDB_MAPTAB_DISABLED:
    case IDB_VIDEOTAB: case IDB_VIDEOTAB_DOWN: case IDB_VIDEOTAB_DISABLED:
    case IDB_MUTE: case IDB_MUTE_DOWN:
    case IDB_REARFLIP: case IDB_REARFLIP_DOWN:
        return Finish::Opaque;
    default:
        return Finish::Keyed;
    }
}

QImage DrawAppIcon(int nSize)
{
    // A size of zero or less gives a null image rather than a painter on an empty canvas.
    return nSize > 0 ? AppIcon(nSize) : QImage();
}

QImage DrawPicture(int nId)
{
    const QString strDrive = QStringLiteral("DRIVE");
    switch (nId) {
    // An id not listed in this switch returns a null QImage.
    case IDI_APP_ICON: return AppIcon();
    case IDB_BACKGROUND: return Background();

    case IDB_PLAY: return RoundButton(GlyphPlay, State::Normal);
    case IDB_PLAY_DOWN: return RoundButton(GlyphPlay, State::Pressed);
    case IDB_PAUSE: return RoundButton(GlyphPause, State::Normal);

    case IDB_OPEN: return IconButton(30, GlyphOpen, State::Normal, 22);
    case IDB_OPEN_DOWN: return IconButton(30, GlyphOpen, State::Pressed, 22);
    case IDB_STOP: return IconButton(30, GlyphStop, State::Normal, 22);
    case IDB_STOP_DOWN: return IconButton(30, GlyphStop, State::Pressed, 22);
    case IDB_PREV: return IconButton(30, GlyphPrev, State::Normal, 22);
    case IDB_PREV_DOWN: return IconButton(30, GlyphPrev, State::Pressed, 22);
    case IDB_NEXT: return IconButton(30, GlyphNext, State::Normal, 22);
    case IDB_NEXT_DOWN: return IconButton(30, GlyphNext, State::Pressed, 22);
    // The jump glyphs get the full 24 units, one-to-one with their grid, while the other transport
    // glyphs are scaled down to 22.
    case IDB_BACKWARD: return IconButton(30, GlyphBack, State::Normal, 24);
    case IDB_BACKWARD_DOWN: return IconButton(30, GlyphBack, State::Pressed, 24);
    case IDB_FORWARD: return IconButton(30, GlyphForward, State::Normal, 24);
    case IDB_FORWARD_DOWN: return IconButton(30, GlyphForward, State::Pressed, 24);
    case IDB_ZOOM: return IconButton(30, GlyphZoom, State::Normal, 22);
    case IDB_ZOOM_DOWN: return IconButton(30, GlyphZoom, State::Pressed, 22);
    case IDB_CAPTURE: return IconButton(30, GlyphCamera, State::Normal, 22);
    case IDB_CAPTURE_DOWN: return IconButton(30, GlyphCamera, State::Pressed, 22);
    case IDB_SETTING: return IconButton(30, GlyphGear, State::Normal, 22);
    case IDB_SETTING_DOWN: return IconButton(30, GlyphGear, State::Pressed, 22);
    case IDB_BRIGHT_ICON: {
        // A bare glyph beside the brightness track, not a button face.
        QImage img = NewCanvas(30, 30);
        QPainter p(&img);
        Antialias(p);
        DrawGlyph(p, GlyphSun, QRectF(4, 4, 22, 22), kInkDim);
        return img;
    }

    // Title buttons press to the deep accent, except close, which presses to kDanger.
    case IDB_MINIMIZE: return TitleButton(GlyphMinimize, State::Normal, kAccentDeep);
    case IDB_MINIMIZE_DOWN: return TitleButton(GlyphMinimize, State::Pressed, kAccentDeep);
    case IDB_FULLSCREEN: return TitleButton(GlyphFullScreen, State::Normal, kAccentDeep);
    case IDB_FULLSCREEN_DOWN: return TitleButton(GlyphFullScreen, State::Pressed, kAccentDeep);
    case IDB_RESTORE: return TitleButton(GlyphRestore, State::Normal, kAccentDeep);
    case IDB_RESTORE_DOWN: return TitleButton(GlyphRestore, State::Pressed, kAccentDeep);
    case IDB_CLOSE: return TitleButton(GlyphClose, State::Normal, kDanger);
    case IDB_CLOSE_DOWN: return TitleButton(GlyphClose, State::Pressed, kDanger);

    case IDB_FRONTREAR: return WordButton(161, 24, GlyphSwap, QStringLiteral("FRONT / REAR"), State::Normal, QColor(), 11);
    case IDB_FRONTREAR_DOWN: return WordButton(161, 24, GlyphSwap, QStringLiteral("FRONT / REAR"), State::Pressed, QColor(), 11);
    case IDB_FRONTREAR_DISABLED: return WordButton(161, 24, GlyphSwap, QStringLiteral("FRONT / REAR"), State::Disabled, QColor(), 11);
    case IDB_MAPSIZE: return WordButton(161, 24, GlyphMapSize, QStringLiteral("MAP SIZE"), State::Normal, QColor(), 11);
    case IDB_MAPSIZE_DOWN: return WordButton(161, 24, GlyphMapSize, QStringLiteral("MAP SIZE"), State::Pressed, QColor(), 11);
    case IDB_MAPSIZE_DISABLED: return WordButton(161, 24, GlyphMapSize, QStringLiteral("MAP SIZE"), State::Disabled, QColor(), 11);

    case IDB_VIDEOTAB: return TabButton(GlyphVideo, QStringLiteral("REAR VIEW"), State::Normal);
    case IDB_VIDEOTAB_DOWN: return TabButton(GlyphVideo, QStringLiteral("REAR VIEW"), State::Pressed);
    case IDB_VIDEOTAB_DISABLED: return TabButton(GlyphVideo, QStringLiteral("REAR VIEW"), State::Disabled);
    case IDB_MAPTAB: return TabButton(GlyphPin, QStringLiteral("MAP VIEW"), State::Normal);
    case IDB_MAPTAB_DOWN: return TabButton(GlyphPin, QStringLiteral("MAP VIEW"), State::Pressed);
    case IDB_MAPTAB_DISABLED: return TabButton(GlyphPin, QStringLiteral("MAP VIEW"), State::Disabled);

    case IDB_DRIVING: return WordButton(65, 24, GlyphCar, strDrive, State::Normal, kDrive, 9.5);
    // Pressed recording-kind buttons pass a lighter version of their kind colour, so the glyph
    // keeps its colour instead of turning white on the darker pressed face.
    case IDB_DRIVING_DOWN: return WordButton(65, 24, GlyphCar, strDrive, State::Pressed, kDrive.lighter(120), 9.5);
    case IDB_EVENT: return WordButton(65, 24, GlyphEvent, QStringLiteral("EVENT"), State::Normal, kEvent, 9.5);
    case IDB_EVENT_DOWN: return WordButton(65, 24, GlyphEvent, QStringLiteral("EVENT"), State::Pressed, kEvent.lighter(115), 9.5);
    case IDB_PARKING: return WordButton(64, 24, GlyphPark, QStringLiteral("PARK"), State::Normal, kPark, 9.5);
    case IDB_PARKING_DOWN: return WordButton(64, 24, GlyphPark, QStringLiteral("PARK"), State::Pressed, kPark.lighter(115), 9.5);
    case IDB_MANUAL: return WordButton(64, 24, GlyphUser, QStringLiteral("USER"), State::Normal, kUser, 9.5);
    case IDB_MANUAL_DOWN: return WordButton(64, 24, GlyphUser, QStringLiteral("USER"), State::Pressed, kUser.lighter(115), 9.5);
    case IDB_ALL: return WordButton(64, 24, GlyphAll, QStringLiteral("ALL"), State::Normal, QColor(), 9.5);
    case IDB_ALL_DOWN: return WordButton(64, 24, GlyphAll, QStringLiteral("ALL"), State::Pressed, QColor(), 9.5);

    case IDB_MUTE: return ToggleTile(GlyphSpeaker, State::Normal, kInk);
    // The mute tile changes glyph between its states, from speaker to muted, while the flip tile
    // keeps one glyph and changes only its ink.
    case IDB_MUTE_DOWN: return ToggleTile(GlyphMuted, State::Pressed, Qt::white);
    case IDB_REARFLIP: return ToggleTile(GlyphFlip, State::Normal, kInk);
    case IDB_REARFLIP_DOWN: return ToggleTile(GlyphFlip, State::Pressed, kAccent.lighter(130));

    // The position track's channels are 390 pixels wide and the small tracks' channels are 81;
    // each comes in an inactive and an active picture.
    case IDB_CHANNEL_POS: return Channel(390, false);
    case IDB_CHANNEL_POS_ACTIVE: return Channel(390, true);
    case IDB_CHANNEL_SMALL: return Channel(81, false);
    case IDB_CHANNEL_SMALL_ACTIVE: return Channel(81, true);
    case IDB_THUMB: return Thumb();
    default: return QImage();
    }
}

}  // namespace skin
