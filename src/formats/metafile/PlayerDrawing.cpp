// The player's drawing: how a figure reaches the device under the current ROP and clip, the
// path bracket, and the line, curve and shape primitives.

#include <QPainterPathStroker>
#include <QtMath>
#include <algorithm>
#include <cmath>

#include "formats/metafile/MetafilePlayer.h"
#include "formats/metafile/PlayerLimits.h"

namespace snap::metafile {

// The device is told about a mode only when it differs from the last one sent, so `rop_` has to
// match the device's real state. The mode stays in force between figures, which is why each
// drawing routine sets its own before filling or stroking.
void TGdiPlayer::ApplyRop(TRop rop)
{
    if (rop != rop_) {
        rop_ = rop;
        device_.SetRop(rop);
    }
}

// The test compares the address of the path inside `s.clip`, not its contents. A clip replaced in
// place can keep the same address, so code that changes it must also set `clipDirty_`, or the
// device keeps the old clip. A null pointer stands for no clip.
void TGdiPlayer::ApplyClip()
{
    if (!clipDirty_ && appliedClip_ == (s.clip ? &*s.clip : nullptr))
        return;
    appliedClip_ = s.clip ? &*s.clip : nullptr;
    device_.SetClip(appliedClip_);
    clipDirty_ = false;
}

// Inside a path bracket the figure is only collected: the fill and stroke flags, the ROP and the
// clip play no part until the path is painted. Otherwise the figure is mapped to output space and
// painted at once with the current pen and brush.
void TGdiPlayer::Draw(const QPainterPath& logical, bool fill, bool stroke)
{
    if (inPath) {
        AddToPath(logical, false);
        return;
    }
    QPainterPath out = ToOutput(logical);
    out.setFillRule(s.fillMode == gdi::WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    ApplyClip();
    TRop rop = TRop::Copy;
    QBrush brush = OutputBrush();
    QPen pen = OutputPen();
    // Black and white are ordinary copies with the colours replaced; the styles stay, so a null
    // pen or brush still paints nothing. Values without a case of their own, 13 among them, draw
    // as a plain copy.
    switch (s.rop2) {
    case 1:
        brush.setColor(Qt::black);
        pen.setColor(Qt::black);
        break; // R2_BLACK
    case 16:
        brush.setColor(Qt::white);
        pen.setColor(Qt::white);
        break; // R2_WHITE
    case 6:
        rop = TRop::Not;
        break; // R2_NOT
    case 7:
        rop = TRop::Xor;
        break; // R2_XORPEN
    case 9:
        rop = TRop::And;
        break; // R2_MASKPEN
    case 15:
        rop = TRop::Or;
        break; // R2_MERGEPEN
    case 4:
        rop = TRop::NotCopy;
        break; // R2_NOTCOPYPEN
    case 11:
        // Leaves before the device mode is touched and before any work is charged.
        return; // R2_NOP
    default:
        break;
    }
    ApplyRop(rop);
    if (fill && brush.style() != Qt::NoBrush) {
        // Style 2 is a hatch, whose brush leaves the gaps between its lines unpainted. In opaque
        // mode the background colour therefore goes down first, and the hatch must follow it.
        if (s.brush.style == 2 && s.bkMode == gdi::OPAQUE)
            Fill(out, QBrush(s.bkColor));
        Fill(out, brush);
    }
    // The stroke comes after the fill, because half the pen's width lies over the interior.
    if (stroke && pen.style() != Qt::NoPen)
        Stroke(out, pen);
}

// Answers whether the path, widened by `reach`, leaves a generous margin around the target. If so,
// it adds the much smaller visible rectangle to `limit`, which the caller must pass in empty; on
// false, `limit` is untouched. An empty target turns the test off.
bool TGdiPlayer::Oversized(const QPainterPath& out, qreal reach, QPainterPath* limit) const
{
    if (outputRect.isEmpty())
        return false;
    // A target 100 by 50 at the origin gives a margin of 264, so x from -264 to 364 and y from
    // -264 to 314 pass uncut.
    const qreal m = std::max(outputRect.width(), outputRect.height()) * 2 + 64;
    const QRectF lim = outputRect.adjusted(-m, -m, m, m);
    if (lim.contains(out.controlPointRect().adjusted(-reach, -reach, reach, reach)))
        return false;
    // Cut to what can show: the rasteriser's antialiasing pays for the outline it is given
    // once per band of rows, so a long outline beyond the surface still costs.
    QRectF visible = outputRect;
    if (const QRectF pixels = device_.PixelArea(); !pixels.isEmpty())
        visible = visible.intersected(pixels);
    // Two units of slack keep the edges made by the cut outside the visible part.
    limit->addRect(visible.adjusted(-2, -2, 2, 2));
    return true;
}

// Geometry far beyond the target is cut to a margin around it first: the rasteriser's work
// grows with the size of what it is given, not with what ends up visible.
void TGdiPlayer::Fill(const QPainterPath& out, const QBrush& brush)
{
    // The charge comes before the cut, since intersecting paths costs time too. Each element adds
    // a fixed cost, so a complicated path with a tiny area is still paid for.
    if (!ChargeArea(out.controlPointRect(), KFillCost,
                    static_cast<std::uint64_t>(out.elementCount()) * KRecordCost))
        return;
    QPainterPath limit;
    if (Oversized(out, 0, &limit)) {
        QPainterPath cut = out.intersected(limit);
        // The cut is a new path and needs the original's fill rule, or holes could be filled.
        cut.setFillRule(out.fillRule());
        device_.FillPath(cut, brush);
        return;
    }
    device_.FillPath(out, brush);
}

namespace {

// Length of the segment a-b inside r (Liang-Barsky).
double ClippedLength(QPointF a, QPointF b, const QRectF& r)
{
    if (r.isEmpty())
        return 0;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    double t0 = 0, t1 = 1;
    const double p[4] = {-dx, dx, -dy, dy};
    // With the segment as a + t(b - a), each side of `r` requires p * t <= q. From (-10, 5) to
    // (30, 5) against x 0 to 20 and y 0 to 10, the left side gives t = 0.25 and the right side
    // 0.75, so half of the 40 units count: 20.
    const double q[4] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this side, so there is no crossing to divide for: it is
        // either wholly outside it or not limited by it.
        if (p[i] == 0) {
            if (q[i] < 0)
                return 0;
            continue;
        }
        const double t = q[i] / p[i];
        // A negative p means the segment enters across this side, which raises the start; a
        // positive one means it leaves, which lowers the end.
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return 0;
    }
    const double len = std::hypot(dx, dy) * (t1 - t0);
    return Finite(len) ? len : 0;
}

} // namespace

void TGdiPlayer::Stroke(const QPainterPath& out, const QPen& pen)
{
    if (!device_.PixelArea().isEmpty()) {
        // The rasteriser's work follows the length of line that can show (through the control
        // points, an upper bound for curves) and the pen's width.
        const double width = std::max(pen.widthF(), 1.0);
        // A line just off the surface still shows part of its width, so the area grows by half the
        // pen plus one: 6 units on each side for a pen 10 wide.
        const QRectF reach =
            outputRect.intersected(device_.PixelArea())
                .adjusted(-width / 2 - 1, -width / 2 - 1, width / 2 + 1, width / 2 + 1);
        double length = 0;
        for (int i = 1; i < out.elementCount(); ++i) {
            const QPainterPath::Element a = out.elementAt(i - 1), b = out.elementAt(i);
            // A move-to lifts the pen, so the gap before it costs nothing.
            if (!b.isMoveTo())
                length += ClippedLength(QPointF(a.x, a.y), QPointF(b.x, b.y), reach);
        }
        // Joins are charged per element and partly by the square of the width, as wide joins cover
        // area. The cap keeps the value within what a 64-bit integer holds, as converting a larger
        // double is undefined.
        const double units =
            std::min(length * (KStrokeCost + width) +
                         out.elementCount() * width * (KJoinCost + width * KJoinAreaCost),
                     1.0e18);
        if (!Charge(static_cast<std::uint64_t>(units) +
                    static_cast<std::uint64_t>(out.elementCount()) * KRecordCost))
            return;
    } else if (!Charge(static_cast<std::uint64_t>(out.elementCount()) * KRecordCost)) {
        return;
    }
    QPainterPath limit;
    // A pen far wider than the target counts as geometry beyond it too.
    if (Oversized(out, pen.widthF() / 2, &limit)) {
        // The outline of the stroke is cut, not the line itself, so the cut edges are not stroked
        // in turn. Dashes are dropped here, and the width is at least 1 so that a hairline has an
        // area to fill.
        QPen solid = pen;
        solid.setStyle(Qt::SolidLine);
        QPainterPathStroker stroker(solid);
        stroker.setWidth(std::max<qreal>(pen.widthF(), 1));
        QPainterPath outline = stroker.createStroke(out).intersected(limit);
        device_.FillPath(outline, QBrush(pen.color()));
        return;
    }
    device_.StrokePath(out, pen);
}

// Maps the figure at the time it is added, so later mapping changes do not move what the path
// already holds. With `connect` the figure goes on from the path's last point; if the path is
// still empty, it is added whole and keeps its move-to.
void TGdiPlayer::AddToPath(const QPainterPath& logicalFigure, bool connect)
{
    QPainterPath out = ToOutput(logicalFigure);
    if (connect && path.elementCount() > 0 && out.elementCount() > 0) {
        // Continue the open figure: drop the figure's own move-to.
        for (int i = 1; i < out.elementCount(); ++i) {
            const QPainterPath::Element e = out.elementAt(i);
            if (e.type == QPainterPath::LineToElement)
                path.lineTo(e.x, e.y);
            else if (e.type == QPainterPath::CurveToElement && i + 2 < out.elementCount()) {
                // Qt stores a cubic as three consecutive elements: the first control point, then
                // the second and the end point as data. All three are read together and the index
                // skips the last two.
                const auto c2 = out.elementAt(i + 1), ep = out.elementAt(i + 2);
                path.cubicTo(e.x, e.y, c2.x, c2.y, ep.x, ep.y);
                i += 2;
            } else if (e.type == QPainterPath::MoveToElement)
                path.moveTo(e.x, e.y);
        }
        return;
    }
    path.addPath(out);
}

// Anything collected by an earlier bracket and not yet painted is discarded.
void TGdiPlayer::BeginPath()
{
    inPath = true;
    path = QPainterPath();
}

void TGdiPlayer::CloseFigure()
{
    if (inPath)
        path.closeSubpath();
}

void TGdiPlayer::MoveTo(const QPointF& p)
{
    // The current position stays logical, while the path takes the mapped point.
    s.curPos = p;
    if (inPath) {
        const QPointF o = Map(p);
        path.moveTo(Finite(o.x()) ? o : QPointF());
    }
}

void TGdiPlayer::LineTo(const QPointF& p)
{
    QPainterPath f(s.curPos);
    f.lineTo(p);
    // The path case is handled here because `Draw` adds figures unconnected, which would break the
    // open figure into separate pieces.
    if (inPath)
        AddToPath(f, true);
    else
        Draw(f, false, true);
    s.curPos = p;
}

void TGdiPlayer::Polyline(const std::vector<QPointF>& pts, bool fromCurrent)
{
    if (pts.empty())
        return;
    QPainterPath f(fromCurrent ? s.curPos : pts[0]);
    // From the current position every point is an end point, so three points give three segments;
    // otherwise the first is the start and they give two.
    for (std::size_t i = fromCurrent ? 0 : 1; i < pts.size(); ++i)
        f.lineTo(pts[i]);
    if (inPath)
        AddToPath(f, fromCurrent);
    else
        Draw(f, false, true);
    if (fromCurrent)
        s.curPos = pts.back();
}

// All polygons share one path, so the fill mode acts across them: a square inside another is a
// hole in alternate mode, but is filled in winding mode if both run the same way.
void TGdiPlayer::Polygon(const std::vector<std::vector<QPointF>>& polys)
{
    QPainterPath f;
    for (const auto& poly : polys) {
        if (poly.empty())
            continue;
        f.moveTo(poly[0]);
        for (std::size_t i = 1; i < poly.size(); ++i)
            f.lineTo(poly[i]);
        f.closeSubpath();
    }
    Draw(f, true, true);
}

void TGdiPlayer::PolyPolyline(const std::vector<std::vector<QPointF>>& lines)
{
    QPainterPath f;
    for (const auto& line : lines) {
        if (line.empty())
            continue;
        f.moveTo(line[0]);
        for (std::size_t i = 1; i < line.size(); ++i)
            f.lineTo(line[i]);
    }
    Draw(f, false, true);
}

void TGdiPlayer::PolyBezier(const std::vector<QPointF>& pts, bool fromCurrent)
{
    std::size_t i = 0;
    QPainterPath f;
    if (fromCurrent)
        f.moveTo(s.curPos);
    else if (!pts.empty())
        f.moveTo(pts[i++]);
    else
        return;
    // Points left over after the last full group of three are ignored: without the current
    // position, eight points give a start and two curves, and the eighth is dropped.
    for (; i + 3 <= pts.size(); i += 3)
        f.cubicTo(pts[i], pts[i + 1], pts[i + 2]);
    if (inPath)
        AddToPath(f, fromCurrent);
    else
        Draw(f, false, true);
    // Taken from the path rather than from the last point, which may be a leftover that was not
    // drawn.
    if (fromCurrent && !pts.empty())
        s.curPos = f.currentPosition();
}

void TGdiPlayer::PolyDraw(const std::vector<QPointF>& pts, const std::vector<std::uint8_t>& types)
{
    QPainterPath f(s.curPos);
    QPointF start = s.curPos;
    for (std::size_t i = 0; i < pts.size() && i < types.size(); ++i) {
        // The lowest bit asks for the figure to be closed; the rest selects a move (6), a line (2)
        // or a curve (4).
        const int t = types[i] & ~1;
        if (t == 6) {
            f.moveTo(pts[i]);
            start = pts[i];
        } else if (t == 2) {
            f.lineTo(pts[i]);
        } else if (t == 4 && i + 2 < pts.size()) {
            f.cubicTo(pts[i], pts[i + 1], pts[i + 2]);
            // A curve uses three points, so the close bit tested below is that of its last point.
            i += 2;
        }
        if (i < types.size() && (types[i] & 1)) {
            f.closeSubpath();
            // After closing, drawing goes on from the figure's start, as a new figure.
            f.moveTo(start);
        }
    }
    if (inPath)
        AddToPath(f, true);
    else
        Draw(f, false, true);
    if (!pts.empty())
        s.curPos = f.currentPosition();
}

void TGdiPlayer::Rectangle(const QRectF& r)
{
    QPainterPath f;
    f.addRect(r.normalized());
    Draw(f, true, true);
}

void TGdiPlayer::RoundRect(const QRectF& r, const QSizeF& corner)
{
    QPainterPath f;
    const QRectF n = r.normalized();
    // The corner is given as the full size of an ellipse, so the radii are half of it, limited to
    // half the box. A box 40 by 20 with a corner 60 by 10 gets radii 20 and 5.
    f.addRoundedRect(n, std::min(std::abs(corner.width()) / 2, n.width() / 2),
                     std::min(std::abs(corner.height()) / 2, n.height() / 2));
    Draw(f, true, true);
}

void TGdiPlayer::Ellipse(const QRectF& r)
{
    QPainterPath f;
    f.addEllipse(r.normalized());
    Draw(f, true, true);
}

// The start and end points give only directions from the centre and need not lie on the ellipse. A
// box without area draws nothing and leaves the current position alone.
void TGdiPlayer::Arc(TArc kind, const QRectF& box, const QPointF& start, const QPointF& end)
{
    const QRectF b = box.normalized();
    if (b.width() <= 0 || b.height() <= 0)
        return;
    const QPointF c = b.center();
    auto angle = [&](const QPointF& p) {
        // Dividing by the box's size turns the direction into the angle Qt uses for ellipses, and
        // y is negated because those angles run counter-clockwise. In a box 200 by 100, a point
        // 100 right of and 50 above the centre gives 45 degrees.
        const double a = qRadiansToDegrees(
            std::atan2(-(p.y() - c.y()) / b.height(), (p.x() - c.x()) / b.width()));
        return Finite(a) ? a : 0.0;
    };
    const double a1 = angle(start), a2 = angle(end);
    // Counter-clockwise as seen with y down; a flipped mapping turns the direction round.
    bool ccw = !s.clockwise;
    if (Transform().determinant() < 0)
        ccw = !ccw;
    double sweep = ccw ? a2 - a1 : a1 - a2;
    // Brings the sweep above 0 and up to 360. From 170 to -170 counter-clockwise, -340 becomes 20;
    // equal angles become a full turn.
    while (sweep <= 0)
        sweep += 360;
    while (sweep > 360)
        sweep -= 360;
    if (!ccw)
        sweep = -sweep;
    QPainterPath f;
    // `arcTo` draws a line from the path's position to the start of the arc. That line is the
    // first radius of a pie and the connecting line of an `ArcTo`.
    if (kind == TArc::Pie)
        f.moveTo(c);
    else if (kind == TArc::ArcTo)
        f.moveTo(s.curPos);
    else
        f.arcMoveTo(b, a1); // a new path would join the arc to (0, 0)
    f.arcTo(b, a1, sweep);
    if (kind == TArc::ArcTo) {
        if (inPath)
            AddToPath(f, true);
        else
            Draw(f, false, true);
        s.curPos = f.currentPosition();
        return;
    }
    if (kind == TArc::Arc) {
        QPainterPath open;
        open.arcMoveTo(b, a1);
        open.arcTo(b, a1, sweep);
        if (inPath)
            AddToPath(open, false);
        else
            Draw(open, false, true);
        return;
    }
    // Closing adds the second radius of a pie, or the straight side of a chord.
    f.closeSubpath();
    Draw(f, true, true);
}

// The arc is joined to the current position by a line. Non-finite input draws nothing and leaves
// that position unchanged, and the sweep is limited to ten turns either way.
void TGdiPlayer::AngleArc(const QPointF& c, double radius, double startDeg, double sweepDeg)
{
    if (!Finite(radius) || !Finite(startDeg) || !Finite(sweepDeg))
        return;
    sweepDeg = std::clamp(sweepDeg, -3600.0, 3600.0);
    const QRectF b(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius);
    QPainterPath f(s.curPos);
    f.arcTo(b, std::fmod(startDeg, 360.0), sweepDeg);
    if (inPath)
        AddToPath(f, true);
    else
        Draw(f, false, true);
    s.curPos = f.currentPosition();
}

void TGdiPlayer::SetPixel(const QPointF& p, const QColor& c)
{
    const QPointF o = Map(p);
    QPainterPath f;
    // The square is one output unit in size whatever the mapping: (10.7, 3.2) fills the unit at
    // (10, 3). It is built in output space, so it is clamped here rather than by `ToOutput`.
    f.addRect(QRectF(std::floor(o.x()), std::floor(o.y()), 1, 1));
    ClampPath(f);
    ApplyClip();
    ApplyRop(TRop::Copy);
    Fill(f, QBrush(c));
}

// Ends the bracket and empties the stored path, whether or not anything is painted. The points are
// already in output space, but pen, brush, fill mode and clip are those current now. It paints as
// a plain copy whatever `s.rop2` says.
void TGdiPlayer::FillPathNow(bool stroke, bool fill)
{
    inPath = false;
    QPainterPath out = path;
    path = QPainterPath();
    out.setFillRule(s.fillMode == gdi::WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    ApplyClip();
    ApplyRop(TRop::Copy);
    if (fill) {
        const QBrush brush = OutputBrush();
        if (brush.style() != Qt::NoBrush) {
            if (s.brush.style == 2 && s.bkMode == gdi::OPAQUE)
                Fill(out, QBrush(s.bkColor));
            Fill(out, brush);
        }
    }
    if (stroke) {
        const QPen pen = OutputPen();
        if (pen.style() != Qt::NoPen)
            Stroke(out, pen);
    }
}

void TGdiPlayer::StrokeCurrentPath()
{
    FillPathNow(true, false);
}

// Takes a path already in output space and paints it at once, even inside a path bracket.
void TGdiPlayer::FillRegion(const QPainterPath& outputPath, const QBrush& brush)
{
    ApplyClip();
    ApplyRop(TRop::Copy);
    Fill(outputPath, brush);
}

void TGdiPlayer::PatBlt(const QRectF& logical, std::uint32_t rop)
{
    QPainterPath f;
    f.addRect(logical.normalized());
    const QPainterPath out = ToOutput(f);
    ApplyClip();
    switch (rop) {
    case 0x00000042:
        ApplyRop(TRop::Copy);
        Fill(out, QBrush(Qt::black));
        break;
    case 0x00FF0062:
        ApplyRop(TRop::Copy);
        Fill(out, QBrush(Qt::white));
        break;
    // Inverts what is there; the brush only marks the area, and its colour does not matter to a
    // device that inverts.
    case 0x00550009:
        ApplyRop(TRop::Not);
        Fill(out, QBrush(Qt::black));
        break;
    case 0x005A0049:
        ApplyRop(TRop::Xor);
        Fill(out, OutputBrush());
        break;
    case 0x00AA0029:
        break; // destination unchanged
    // Any other code paints the current brush as a plain copy, except that a null brush (style 1)
    // leaves the area as it was.
    default:
        if (s.brush.style != 1) {
            ApplyRop(TRop::Copy);
            Fill(out, OutputBrush());
        }
        break;
    }
}

} // namespace snap::metafile
