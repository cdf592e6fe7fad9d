/*
 * Paints the toolbar pictures and the program icon with QPainter calls instead of loading bitmaps.
 * Each picture is a function that draws on a small square grid, 24 units for buttons and 32 or 16
 * for the program icon, using shared helpers and one palette. Glyph finds the function for a
 * button name in a table and hands it to an icon engine, which Qt then asks for pixmaps. The
 * engine scales the painter so that the grid fills the requested side, greys the result for
 * disabled icons and caches it per size and ratio. The helpers leave their pen and brush set on
 * the painter, so a drawing function must set its own before each direct draw call.
 */
#include "resources/Glyphs.h"

#include <QHash>
#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <cmath>
#include <numbers>

namespace snap {

namespace {

// One palette for every picture so the toolbars read as a set. Outlines are drawn at half-pixel
// positions of the 24-unit grid so that they land on whole pixels at ratio 1 and 2.
const QColor kInk(0x26, 0x32, 0x40);
const QColor kPaper(0xff, 0xff, 0xff);
const QColor kPaperShade(0xdc, 0xe3, 0xea);
const QColor kTextLine(0x9a, 0xa7, 0xb5);
// Besides the folders' neighbours on the toolbar, this is the default title colour of Window,
// where it marks the active window against kTitleInactive.
const QColor kBlue(0x2f, 0x6f, 0xc0);
const QColor kBlueLight(0x6c, 0xae, 0xef);
const QColor kTitleInactive(0x96, 0xad, 0xc8);
const QColor kSky(0xc4, 0xe2, 0xff);
// Also colours the sun, the pencil, the spark on the paste picture and the face, so a change here
// reaches well beyond the folder.
const QColor kFolder(0xf5, 0xc5, 0x42);
const QColor kFolderBack(0xd9, 0xa0, 0x2e);
const QColor kGreen(0x3a, 0xa0, 0x4c);
const QColor kRed(0xd6, 0x3b, 0x3b);
const QColor kMetal(0xc5, 0xcd, 0xd6);
const QColor kWood(0xb8, 0x7c, 0x46);
const QColor kTeal(0x1d, 0x95, 0x88);

// The width is in grid units and grows with the painter's scale: 1.0 is one pixel at side 24 and
// two at side 48. Flat caps end a line exactly at its coordinates. The brush is left as it was.
void Pen(QPainter& p, const QColor& c = kInk, qreal width = 1.0)
{
    p.setPen(QPen(c, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
}

// Expects the corners in order around the outline; drawPolygon joins the last to the first. The
// outline is centred on the edge, so half a unit of it lies outside the polygon.
void Shape(QPainter& p, const QPolygonF& poly, const QColor& fill)
{
    Pen(p);
    p.setBrush(fill);
    p.drawPolygon(poly);
}

void Box(QPainter& p, const QRectF& r, const QColor& fill)
{
    Pen(p);
    p.setBrush(fill);
    p.drawRect(r);
}

void Line(QPainter& p, qreal x1, qreal y1, qreal x2, qreal y2, const QColor& c = kInk,
          qreal width = 1.0)
{
    Pen(p, c, width);
    p.drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

// A document window: title bar of three pixels over a white body.
void Window(QPainter& p, const QRectF& r, const QColor& title = kBlue)
{
    // The order matters: the title fill covers the inner half of the border that Box has drawn, so
    // the outline is painted once more at the end, without a brush to keep the contents.
    Box(p, r, kPaper);
    p.setPen(Qt::NoPen);
    p.setBrush(title);
    p.drawRect(QRectF(r.left(), r.top(), r.width(), 3.5));
    Line(p, r.left(), r.top() + 3.5, r.right(), r.top() + 3.5);
    Pen(p);
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
}

// A sheet with its top-right corner folded and a few lines of text.
void Page(QPainter& p, const QRectF& r, bool text = true)
{
    // Side of the folded corner in grid units. It is fixed, so a sheet must be clearly wider and
    // taller than this.
    const qreal f = 3;
    Shape(p,
          {QPointF(r.left(), r.top()), QPointF(r.right() - f, r.top()),
           QPointF(r.right(), r.top() + f), QPointF(r.right(), r.bottom()),
           QPointF(r.left(), r.bottom())},
          kPaper);
    Shape(p,
          {QPointF(r.right() - f, r.top()), QPointF(r.right() - f, r.top() + f),
           QPointF(r.right(), r.top() + f)},
          kPaperShade);
    if (!text)
        return;
    // Text starts two units below the fold and stops short of the bottom edge. A sheet from 2.5 to
    // 15.5 gets lines at 7.5, 9.5, 11.5 and 13.5; the next, at 15.5, fails the limit of 14.5.
    for (qreal y = r.top() + f + 2; y < r.bottom() - 1; y += 2)
        Line(p, r.left() + 2, y, r.right() - 2, y, kTextLine);
}

void Circle(QPainter& p, const QPointF& c, qreal radius, const QColor& fill)
{
    // The highlight sits up and to the left, about 0.6 of a radius from the centre. The gradient's
    // 1.6 radii therefore just reach the far rim at the lower right, where the plain fill colour
    // is met.
    QRadialGradient g(c.x() - radius / 3, c.y() - radius / 2, radius * 1.6);
    g.setColorAt(0, fill.lighter(135));
    g.setColorAt(1, fill);
    Pen(p);
    p.setBrush(g);
    p.drawEllipse(c, radius, radius);
}

void Floppy(QPainter& p, const QRectF& r)
{
    // Proportions follow the width, and the rounding keeps inner edges on the pixel grid. For the
    // 17-unit disk at 3.5 the shutter starts at 8 and is 9 wide and 6 high, and the label runs
    // from 12.5 to the bottom edge at 20.5.
    const qreal cut = r.width() / 6;
    Shape(p,
          {r.topLeft(), QPointF(r.right() - cut, r.top()), QPointF(r.right(), r.top() + cut),
           r.bottomRight(), r.bottomLeft()},
          kBlue);
    const qreal w = r.width();
    // metal shutter with its window
    const QRectF shutter(std::round(r.left() + w * 0.25), r.top(), std::round(w * 0.5),
                         std::round(w * 0.33));
    Box(p, shutter, kMetal);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawRect(QRectF(shutter.right() - 3.5, shutter.top() + 1, 2, shutter.height() - 2));
    // label
    const QRectF label(r.left() + 2, std::round(r.top() + w * 0.5) + 0.5, w - 4,
                       r.bottom() - std::round(r.top() + w * 0.5) - 0.5);
    Box(p, label, kPaper);
    for (qreal y = label.top() + 2.5; y < label.bottom() - 1; y += 2)
        Line(p, label.left() + 2, y, label.right() - 2, y, kTextLine);
}

void Arrow(QPainter& p, bool right, const QRectF& r)
{
    // a block arrow filling r, pointing left or right
    const qreal midY = r.center().y();
    // The head takes 45% of the width. The shaft value is a half thickness, measured up and down
    // from the middle, so the whole shaft is 44% of the height.
    const qreal head = r.width() * 0.45;
    const qreal shaft = r.height() * 0.22;
    QPolygonF a{QPointF(r.left(), midY),
                QPointF(r.left() + head, r.top()),
                QPointF(r.left() + head, midY - shaft),
                QPointF(r.right(), midY - shaft),
                QPointF(r.right(), midY + shaft),
                QPointF(r.left() + head, midY + shaft),
                QPointF(r.left() + head, r.bottom())};
    if (right) {
        // The points describe a left arrow; this mirrors them about the middle of r. With r from
        // 5.5 to 18.5, the tip at 5.5 moves to 18.5 and the back of the head from 11.35 to 12.65.
        for (QPointF& pt : a)
            pt.setX(r.left() + r.right() - pt.x());
    }
    Shape(p, a, kGreen);
}

void Pointer(QPainter& p, const QPointF& tip)
{
    // The tip is the origin of the outline, so translating by tip puts the point of the arrow
    // exactly there. The size is fixed at 8 by 13 units.
    QPolygonF a{{0, 0}, {0, 11}, {2.6, 8.6}, {4.6, 13}, {6.6, 12.1}, {4.6, 7.8}, {8, 7.8}};
    a.translate(tip);
    Pen(p);
    p.setBrush(kPaper);
    p.drawPolygon(a);
}

void Landscape(QPainter& p, const QRectF& r)
{
    Box(p, r, kSky);
    // The hills run to the very edges of r, so they are clipped to the inside of the frame. The
    // restore is needed because callers go on to draw outside r, such as the info badge or the
    // capture corners.
    p.save();
    p.setClipRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
    p.setPen(Qt::NoPen);
    p.setBrush(kFolder);
    p.drawEllipse(QPointF(r.left() + r.width() * 0.3, r.top() + r.height() * 0.32),
                  r.height() * 0.15, r.height() * 0.15);
    p.setBrush(kGreen);
    p.drawPolygon(QPolygonF{QPointF(r.left(), r.bottom()),
                            QPointF(r.left() + r.width() * 0.35, r.top() + r.height() * 0.5),
                            QPointF(r.left() + r.width() * 0.55, r.top() + r.height() * 0.72),
                            QPointF(r.left() + r.width() * 0.72, r.top() + r.height() * 0.45),
                            QPointF(r.right(), r.bottom())});
    p.restore();
    Pen(p);
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
}

void Dashed(QPainter& p, const QRectF& r)
{
    // marching ants: white under a dashed dark line, visible on any background
    Pen(p, kPaper);
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
    QPen dash(kInk, 1.0, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // Dash lengths count in pen widths, so with a width of 1.0 this is two units of dark and two
    // of the white line below.
    dash.setDashPattern({2, 2});
    p.setPen(dash);
    p.drawRect(r);
}

// --- the pictures -------------------------------------------------------------------------

void DrawOpen(QPainter& p)
{
    // Painted back to front: the rear of the folder, the sheet, then the front flap. The flap
    // begins at 11.5 and hides the lower part of the sheet, leaving three units of it showing from
    // 8.5.
    Shape(p, {{2.5, 19.5}, {2.5, 4.5}, {8.5, 4.5}, {10.5, 6.5}, {18.5, 6.5}, {18.5, 19.5}},
          kFolderBack);
    Box(p, QRectF(5.5, 8.5, 11, 8), kPaper);
    Shape(p, {{2.5, 19.5}, {6.5, 11.5}, {22.5, 11.5}, {18.5, 19.5}}, kFolder);
}

void DrawSave(QPainter& p)
{
    Floppy(p, QRectF(3.5, 3.5, 17, 17));
}

void DrawSaveAs(QPainter& p)
{
    Floppy(p, QRectF(2.5, 2.5, 15, 15));
    // pencil writing towards the lower left
    p.save();
    // The pencil is drawn upright around the origin with its point downwards. Turning it by 45
    // degrees, clockwise as y grows downwards, swings the point to the lower left: local (0, 5)
    // ends near (13, 20).
    p.translate(16.5, 16.5);
    p.rotate(45);
    Pen(p);
    p.setBrush(kFolder);
    p.drawRect(QRectF(-1.8, -8, 3.6, 9));
    p.setBrush(kRed);
    p.drawRect(QRectF(-1.8, -9.5, 3.6, 1.5));
    p.setBrush(QColor(0xf0, 0xd6, 0xa8));
    p.drawPolygon(QPolygonF{{-1.8, 1}, {1.8, 1}, {0, 5}});
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawPolygon(QPolygonF{{-0.7, 3.5}, {0.7, 3.5}, {0, 5}});
    p.restore();
}

void DrawCopy(QPainter& p)
{
    Page(p, QRectF(3.5, 2.5, 10, 13));
    Page(p, QRectF(9.5, 8.5, 11, 13));
}

void DrawPaste(QPainter& p)
{
    p.setBrush(kWood);
    Pen(p);
    p.drawRoundedRect(QRectF(3.5, 4.5, 13, 17), 1.5, 1.5);
    Box(p, QRectF(7.5, 2.5, 5, 4), kMetal);
    Page(p, QRectF(10.5, 9.5, 10, 12));
    // a spark for "new"
    QPolygonF star;
    // Eight points at steps of 45 degrees, starting straight up, alternate between a long and a
    // short radius and give a star with four rays. Point 0 is (19.5, 0.3) and point 1 about (20.6,
    // 3.4); the right ray ends at 23.7, still inside the grid.
    for (int i = 0; i < 8; ++i) {
        const qreal a = i * std::numbers::pi / 4;
        const qreal rad = (i % 2 == 0) ? 4.2 : 1.5;
        star << QPointF(19.5 + rad * std::sin(a), 4.5 - rad * std::cos(a));
    }
    Shape(p, star, kFolder);
}

void DrawDesktop(QPainter& p)
{
    // stand
    Shape(p, {{10, 16.5}, {14, 16.5}, {15, 19.5}, {9, 19.5}}, kMetal);
    Box(p, QRectF(6.5, 19.5, 11, 2), kMetal);
    // monitor with the whole screen framed by capture corners
    Pen(p);
    p.setBrush(QColor(0x45, 0x52, 0x62));
    p.drawRoundedRect(QRectF(1.5, 3.5, 21, 13), 1, 1);
    // The gradient spans the same 5 to 15 as the screen rectangle filled with it, so both end
    // colours are reached exactly at its edges.
    QLinearGradient g(0, 5, 0, 15);
    g.setColorAt(0, kBlueLight);
    g.setColorAt(1, kBlue);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRect(QRectF(3, 5, 18, 10));
    // The capture corners lie 1.5 units inside the screen on all four sides. Their square caps add
    // half a unit to each free end.
    const qreal l = 4.5, t = 6.5, r = 19.5, b = 13.5, arm = 3;
    QPen white(kPaper, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    p.setPen(white);
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF{{l, t + arm}, {l, t}, {l + arm, t}});
    p.drawPolyline(QPolygonF{{r - arm, t}, {r, t}, {r, t + arm}});
    p.drawPolyline(QPolygonF{{l, b - arm}, {l, b}, {l + arm, b}});
    p.drawPolyline(QPolygonF{{r - arm, b}, {r, b}, {r, b - arm}});
}

void DrawRectangle(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(kBlueLight.red(), kBlueLight.green(), kBlueLight.blue(), 110));
    p.drawRect(QRectF(2.5, 3.5, 14, 12));
    Dashed(p, QRectF(2.5, 3.5, 14, 12));
    // cross-hair at the corner being dragged
    const qreal x = 16.5, y = 15.5;
    // The white strokes, three units wide, go down first and leave a rim of one unit on either
    // side of the dark ones. The arms stop 1.5 units from the centre so that the corner itself
    // stays visible.
    Line(p, x, y - 6, x, y - 1.5, kPaper, 3);
    Line(p, x, y + 1.5, x, y + 6, kPaper, 3);
    Line(p, x - 6, y, x - 1.5, y, kPaper, 3);
    Line(p, x + 1.5, y, x + 6, y, kPaper, 3);
    Line(p, x, y - 6, x, y - 1.5);
    Line(p, x, y + 1.5, x, y + 6);
    Line(p, x - 6, y, x - 1.5, y);
    Line(p, x + 1.5, y, x + 6, y);
}

void DrawWindowCapture(QPainter& p)
{
    Window(p, QRectF(1.5, 2.5, 18, 14));
    Box(p, QRectF(4.5, 8.5, 8, 5), kSky);
    Pointer(p, QPointF(11.5, 9.5));
}

void DrawIconCapture(QPainter& p)
{
    Dashed(p, QRectF(3.5, 3.5, 17, 17));
    // a small face: the kind of picture an icon holds
    Circle(p, QPointF(12, 12), 5.5, kFolder);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(10, 10.6), 0.9, 1.1);
    p.drawEllipse(QPointF(14, 10.6), 0.9, 1.1);
    QPen smile(kInk, 1.1, Qt::SolidLine, Qt::RoundCap);
    p.setPen(smile);
    p.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree, counter-clockwise from three o'clock. The arc runs
    // from 200 to 340 degrees, through the bottom at 270, which makes the mouth smile.
    p.drawArc(QRectF(9, 9.5, 6, 5.5), 200 * 16, 140 * 16);
}

void DrawCascade(QPainter& p)
{
    // Painted back to front, each window covering part of the one before. The last one keeps the
    // default blue title and so reads as the active window.
    Window(p, QRectF(1.5, 1.5, 13, 10), kTitleInactive);
    Window(p, QRectF(5.5, 5.5, 13, 10), kTitleInactive);
    Window(p, QRectF(9.5, 9.5, 13, 11));
}

void DrawTileHorizontal(QPainter& p)
{
    Window(p, QRectF(2.5, 2.5, 19, 9));
    Window(p, QRectF(2.5, 12.5, 19, 9), kTitleInactive);
}

void DrawTileVertical(QPainter& p)
{
    Window(p, QRectF(2.5, 2.5, 9, 19));
    Window(p, QRectF(12.5, 2.5, 9, 19), kTitleInactive);
}

void DrawArrange(QPainter& p)
{
    Box(p, QRectF(1.5, 2.5, 21, 19), QColor(0xee, 0xf2, 0xf6));
    // three minimised windows in a row along the bottom
    for (qreal x : {3.5, 9.5, 15.5})
        Box(p, QRectF(x, 16.5, 4, 3), kBlue);
    // downward arrow: windows gathered at the bottom
    Shape(p, {{9.5, 5.5}, {14.5, 5.5}, {14.5, 9.5}, {17, 9.5}, {12, 14.5}, {7, 9.5}, {9.5, 9.5}},
          kGreen);
}

void DrawClose(QPainter& p)
{
    Window(p, QRectF(1.5, 2.5, 17, 14));
    Circle(p, QPointF(17, 16.5), 5.5, kRed);
    Line(p, 14.8, 14.3, 19.2, 18.7, kPaper, 1.8);
    Line(p, 19.2, 14.3, 14.8, 18.7, kPaper, 1.8);
}

void DrawPrevious(QPainter& p)
{
    Window(p, QRectF(2.5, 2.5, 19, 18));
    Arrow(p, false, QRectF(5.5, 8.5, 13, 10));
}

void DrawNext(QPainter& p)
{
    Window(p, QRectF(2.5, 2.5, 19, 18));
    Arrow(p, true, QRectF(5.5, 8.5, 13, 10));
}

void DrawPrint(QPainter& p)
{
    Box(p, QRectF(6.5, 2.5, 11, 7), kPaper);
    Pen(p);
    p.setBrush(kMetal);
    p.drawRoundedRect(QRectF(2.5, 8.5, 19, 9), 1.5, 1.5);
    Box(p, QRectF(5.5, 13.5, 13, 1), kInk);
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawEllipse(QPointF(18.5, 11), 1, 1);
    // Drawn after the body so that the sheet comes out of the slot. Page's own text would start at
    // 19.5 and give a single line here, so it is turned off and two lines are drawn by hand.
    Page(p, QRectF(6.5, 14.5, 11, 7), false);
    Line(p, 8.5, 17.5, 15.5, 17.5, kTextLine);
    Line(p, 8.5, 19.5, 13.5, 19.5, kTextLine);
}

void InfoMark(QPainter& p, const QPointF& c, qreal radius, const QColor& fill)
{
    Circle(p, c, radius, fill);
    p.setPen(Qt::NoPen);
    p.setBrush(kPaper);
    // The mark is laid out for a radius of 5 and scaled from there. At radius 10 the unit is 2:
    // the dot is centred 5.2 above the middle, and the stem runs from 2 above it to 6.4 below.
    const qreal u = radius / 5;
    p.drawEllipse(QPointF(c.x(), c.y() - 2.6 * u), 1.0 * u, 1.0 * u);
    p.drawRect(QRectF(c.x() - 0.9 * u, c.y() - 1.0 * u, 1.8 * u, 4.2 * u));
}

void DrawImageInfo(QPainter& p)
{
    Landscape(p, QRectF(1.5, 2.5, 17, 13));
    InfoMark(p, QPointF(17, 17), 5.5, kBlue);
}

void DrawHelp(QPainter& p)
{
    Circle(p, QPointF(12, 12), 10, kBlue);
    QPainterPath q;
    q.moveTo(8.6, 9.6);
    // A negative sweep goes clockwise. The arc has its centre at (12, 9) and a radius of 3.4; it
    // starts at the left, passes over the top and the right and ends at the lower right near
    // (14.4, 11.4), where the stroke turns back to the middle.
    q.arcTo(QRectF(8.6, 5.6, 6.8, 6.8), 180, -225);
    q.lineTo(12, 13.0);
    q.lineTo(12, 14.6);
    p.setPen(QPen(kPaper, 2.6, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(q);
    p.setPen(Qt::NoPen);
    p.setBrush(kPaper);
    p.drawEllipse(QPointF(12, 17.8), 1.5, 1.5);
}

void DrawAbout(QPainter& p)
{
    InfoMark(p, QPointF(12, 12), 10, kTeal);
}

void DrawExit(QPainter& p)
{
    // a dark doorway, its door swung open, and the way out
    Box(p, QRectF(3.5, 2.5, 10, 19), QColor(0x45, 0x52, 0x62));
    Shape(p, {{3.5, 2.5}, {9.5, 4.5}, {9.5, 23.0}, {3.5, 21.5}}, kWood);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(8.2, 13), 0.9, 0.9);
    Shape(p,
          {{11.5, 10.5},
           {16.5, 10.5},
           {16.5, 7.5},
           {22, 12},
           {16.5, 16.5},
           {16.5, 13.5},
           {11.5, 13.5}},
          kGreen);
}

// The program's mark, on a 32-unit grid: a picture inside capture corners.
void DrawProgram(QPainter& p)
{
    // These coordinates need an engine with a design size of 32; on the 24-unit grid of the
    // buttons the right and bottom parts would be cut off.
    QLinearGradient g(0, 1, 0, 31);
    g.setColorAt(0, QColor(0x52, 0xa0, 0xec));
    g.setColorAt(1, QColor(0x1c, 0x58, 0xa6));
    p.setPen(QPen(QColor(0x15, 0x40, 0x78), 1.0));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
    Landscape(p, QRectF(9.5, 10.5, 13, 11));
    QPen white(kPaper, 2.4, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    p.setPen(white);
    p.setBrush(Qt::NoBrush);
    const qreal l = 5.5, t = 5.5, r = 26.5, b = 26.5, arm = 5;
    p.drawPolyline(QPolygonF{{l, t + arm}, {l, t}, {l + arm, t}});
    p.drawPolyline(QPolygonF{{r - arm, t}, {r, t}, {r, t + arm}});
    p.drawPolyline(QPolygonF{{l, b - arm}, {l, b}, {l + arm, b}});
    p.drawPolyline(QPolygonF{{r - arm, b}, {r, b}, {r, b - arm}});
}

// The program icon for 16 and 24 pixels, on a 16-unit grid: the same tile, frame corners and
// picture, with the lines on whole pixels and the sun and hills left out so it stays crisp.
void DrawProgramSmall(QPainter& p)
{
    // At side 16 the scale is 1, so a stroke of width 1 centred on 2.5 fills exactly the pixel
    // from 2 to 3. Areas without an outline use whole coordinates for the same reason.
    QLinearGradient g(0, 0.5, 0, 15.5);
    g.setColorAt(0, QColor(0x52, 0xa0, 0xec));
    g.setColorAt(1, QColor(0x1c, 0x58, 0xa6));
    p.setPen(QPen(QColor(0x15, 0x40, 0x78), 1.0));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(kSky);
    p.drawRect(QRectF(5, 5, 6, 6));
    p.setBrush(kGreen);
    p.drawRect(QRectF(5, 8, 6, 3));
    QPen white(kPaper, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    p.setPen(white);
    p.setBrush(Qt::NoBrush);
    const qreal l = 2.5, t = 2.5, r = 13.5, b = 13.5, arm = 2;
    p.drawPolyline(QPolygonF{{l, t + arm}, {l, t}, {l + arm, t}});
    p.drawPolyline(QPolygonF{{r - arm, t}, {r, t}, {r, t + arm}});
    p.drawPolyline(QPolygonF{{l, b - arm}, {l, b}, {l + arm, b}});
    p.drawPolyline(QPolygonF{{r - arm, b}, {r, b}, {r, b - arm}});
}

using TDraw = void (*)(QPainter&);

// Ties a button's name to its picture. The function must draw on the 24-unit grid, because Glyph
// passes that design size for each entry.
struct TGlyphEntry {
    const char* Name;
    TDraw Draw;
};

// Names must be unique, since Glyph takes the first match. The order here is also the order in
// which GlyphNames returns them.
const TGlyphEntry kGlyphs[] = {
    {"OpenBtn", DrawOpen},
    {"SaveBtn", DrawSave},
    {"SpeedButton22", DrawSaveAs},
    {"CopyBtn", DrawCopy},
    {"PasteBtn", DrawPaste},
    {"SpeedButton1", DrawDesktop},
    {"SpeedButton2", DrawRectangle},
    {"SpeedButton3", DrawWindowCapture},
    {"SpeedButton33", DrawIconCapture},
    {"SpeedButton15", DrawCascade},
    {"SpeedButton16", DrawTileHorizontal},
    {"SpeedButton17", DrawTileVertical},
    {"SpeedButton18", DrawArrange},
    {"SpeedButton23", DrawClose},
    {"SpeedButton8", DrawPrevious},
    {"SpeedButton9", DrawNext},
    {"SpeedButton12", DrawPrint},
    {"SpeedButton28", DrawImageInfo},
    {"SpeedButton4", DrawHelp},
    {"SpeedButton32", DrawAbout},
    {"ExitBtn", DrawExit},
};

// Greyed like a disabled button: no colour, less contrast, partly transparent.
QImage Greyed(QImage image)
{
    // qRgba below writes plain colour values, while Render delivers premultiplied ones; without
    // the conversion a grey could exceed its own alpha.
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = line[x];
            // Squeezes the brightness into 110 to 220: black becomes 110, white 220, and the ink
            // colour with a grey value of 48 becomes 130. Full opacity drops from 255 to 191.
            const int grey = 110 + qGray(c) * 110 / 255;
            line[x] = qRgba(grey, grey, grey, qAlpha(c) * 3 / 4);
        }
    }
    return image;
}

// Paints one picture at any size: no bitmaps to go blurry at a pixel ratio of 2.
class TPaintedIconEngine : public QIconEngine {
public:
    // Without a small drawing small_ stays null, and Render uses draw_ at every size.
    TPaintedIconEngine(TDraw draw, qreal designSize) : draw_(draw), designSize_(designSize) {}
    // small is drawn instead of draw up to smallUpTo pixels, on its own grid of smallDesign units.
    TPaintedIconEngine(TDraw draw, qreal designSize, TDraw small, qreal smallDesign, int smallUpTo)
        : draw_(draw), designSize_(designSize), small_(small), smallDesign_(smallDesign),
          smallUpTo_(smallUpTo)
    {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // The pixmap is made in device pixels and drawn into a logical rectangle, so it is not
        // resampled. A 30 by 24 rectangle at ratio 2 gives a 24 by 24 target moved right by 3,
        // filled from a 48 by 48 pixmap.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QSize logical = actualSize(rect.size(), mode, state);
        const QPixmap pm = scaledPixmap(logical * ratio, mode, state, ratio);
        const QRect target(rect.topLeft() + QPoint((rect.width() - logical.width()) / 2,
                                                   (rect.height() - logical.height()) / 2),
                           logical);
        painter->drawPixmap(target, pm);
    }

    // Icons are square: the shorter side decides, whatever the mode or state.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min(size.width(), size.height());
        return {side, side};
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // size is in device pixels already; scale only becomes the pixmap's ratio
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override
    {
        const int side = actualSize(size, mode, state).width();
        if (side <= 0)
            return {};
        // Only the disabled mode looks different. Normal, active and selected share one picture
        // and one cache entry, and the on/off state has no effect.
        const bool disabled = mode == QIcon::Disabled;
        // The ratio is in the key: setting it on a shared copy would copy the pixels at each
        // paint of a scaled screen.
        const quint64 key =
            (quint64(side) << 40) | (quint64(std::lround(scale * 1000)) << 8) | (disabled ? 1 : 0);
        // In the key the side starts at bit 40, the ratio in thousandths at bit 8, and bit 0 marks
        // the disabled look. Side 48 at ratio 1.25 thus stores 48, 1250 and 0, apart from the same
        // side at ratio 2.
        QPixmap pm = cache_.value(key);
        if (pm.isNull()) {
            pm = QPixmap::fromImage(Render(side, disabled));
            pm.setDevicePixelRatio(scale);
            // Resizing could otherwise add entries without end. The test comes before the insert,
            // so the cache holds at most 33 pixmaps and is then emptied as a whole; pm keeps its
            // own reference and is not affected.
            if (cache_.size() > 32)
                cache_.clear();
            cache_.insert(key, pm);
        }
        return pm;
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        // Sizes to offer to callers that ask, not a limit: scaledPixmap renders any positive side.
        return {{16, 16}, {24, 24}, {32, 32}, {48, 48}};
    }

    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("snap-painted"); }
    // The copy gets the drawing functions and grids but starts with an empty cache. The caller
    // owns it.
    QIconEngine* clone() const override
    {
        return new TPaintedIconEngine(draw_, designSize_, small_, smallDesign_, smallUpTo_);
    }

    QImage Render(int side, bool disabled) const
    {
        // side is in device pixels and must be positive.
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The inner block ends the painter before the image is read, as Greyed and the return
            // need the finished pixels.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            // The choice goes by device pixels. A program icon of 16 logical pixels at ratio 2 has
            // side 32 and gets the detailed drawing, not the small one.
            const bool small = small_ && side <= smallUpTo_;
            const qreal design = small ? smallDesign_ : designSize_;
            // Maps the design grid onto the whole image: side 48 with a design of 24 doubles every
            // coordinate and line width.
            p.scale(side / design, side / design);
            (small ? small_ : draw_)(p);
        }
        return disabled ? Greyed(image) : image;
    }

private:
    TDraw draw_;
    qreal designSize_;
    TDraw small_ = nullptr;
    qreal smallDesign_ = 0;
    int smallUpTo_ = 0;
    QHash<quint64, QPixmap> cache_;
};

} // namespace

// The comparison is case-sensitive, and an unknown name gives a null icon. QIcon takes ownership
// of the engine; each call makes a new one with its own cache, so keep the icon rather than asking
// again for each paint.
QIcon Glyph(const QString& buttonName)
{
    for (const TGlyphEntry& e : kGlyphs) {
        if (buttonName == QLatin1String(e.Name))
            return QIcon(new TPaintedIconEngine(e.Draw, 24));
    }
    return {};
}

QStringList GlyphNames()
{
    QStringList names;
    for (const TGlyphEntry& e : kGlyphs)
        names << QString::fromLatin1(e.Name);
    return names;
}

QIcon ProgramIcon()
{
    // The detailed drawing uses a 32-unit grid; up to 24 device pixels the simpler one on 16 units
    // takes its place.
    return QIcon(new TPaintedIconEngine(DrawProgram, 32, DrawProgramSmall, 16, 24));
}

// Gives the same picture as ProgramIcon at that many pixels, as a plain image. The engine is a
// temporary and Render bypasses the cache, so each call paints afresh. The arguments must stay
// equal to those in ProgramIcon for the two to match.
QImage RenderProgramIcon(int size)
{
    return TPaintedIconEngine(DrawProgram, 32, DrawProgramSmall, 16, 24).Render(size, false);
}

} // namespace snap
