/*
 * Keeps a GDI-style drawing state and turns drawing calls in logical coordinates into fills and
 * strokes in output coordinates on a TDrawDevice. Most shape methods build a QPainterPath and pass
 * it to Draw, which either adds it to the open path or maps it, applies clip and mix mode, and
 * paints through Fill and Stroke. A path collected between BeginPath and FillPathNow is stored
 * already mapped. The state s is what SaveDc and RestoreDc copy; the object table stays outside
 * it.
 */
#include "platform/metafile/MetafilePlayer.h"
#include "platform/metafile/PlayerLimits.h"

#include <QFontMetricsF>
#include <QPainterPathStroker>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace snap::metafile {

namespace {

// Maps the window origin onto the viewport origin and scales by the ratio of the extents. With
// window origin 100, window extent 200, viewport origin 0 and viewport extent 400, sx is 2 and the
// shift -200, so x = 150 lands on 100. A zero window extent gives scale 1 instead of a division by
// zero.
QTransform WindowToViewport(const QPointF& wo, const QSizeF& we, const QPointF& vo,
                            const QSizeF& ve)
{
    const double sx = we.width() != 0 ? ve.width() / we.width() : 1.0;
    const double sy = we.height() != 0 ? ve.height() / we.height() : 1.0;
    return QTransform(sx, 0, 0, sy, vo.x() - wo.x() * sx, vo.y() - wo.y() * sy);
}

} // namespace

// The table gets its final size here. Indexes beyond it are ignored by the methods below, so a bad
// handle in a file cannot reach outside it.
TGdiPlayer::TGdiPlayer(TDrawDevice& device, int objectSlots)
    : device_(device), objects_(static_cast<std::size_t>(std::clamp(objectSlots, 0, KMaxHandles)))
{}

QTransform TGdiPlayer::Transform() const
{
    QTransform page;
    if (s.mapMode == gdi::MM_TEXT && emf) {
        page = QTransform::fromTranslate(s.vpOrg.x() - s.winOrg.x(), s.vpOrg.y() - s.winOrg.y());
    } else {
        QSizeF ve = s.vpExt;
        // Isotropic mode uses the smaller of the two scales for both axes. A 100 by 100 window in
        // a 300 by 200 viewport has scales 3 and 2, so the viewport is cut to 200 by 200.
        if (s.mapMode == gdi::MM_ISOTROPIC && s.winExt.width() != 0 && s.winExt.height() != 0) {
            const double sx = std::abs(ve.width() / s.winExt.width());
            const double sy = std::abs(ve.height() / s.winExt.height());
            const double k = std::min(sx, sy);
            ve = QSizeF(std::copysign(k * std::abs(s.winExt.width()), ve.width()),
                        std::copysign(k * std::abs(s.winExt.height()), ve.height()));
            // The signs of the viewport extent stay; only the magnitude is matched.
            ve = QSizeF(ve.width() * (s.winExt.width() < 0 ? -1 : 1),
                        ve.height() * (s.winExt.height() < 0 ? -1 : 1));
        }
        page = WindowToViewport(s.winOrg, s.winExt, s.vpOrg, ve);
    }
    // Qt applies the left factor first: world, then page, then output. Changing the order would
    // scale the world transform's shifts wrongly.
    return s.world * page * deviceToOutput;
}

void TGdiPlayer::FixedMapping()
{
    // Window extent in logical units per reference device, for the metric and English modes.
    const double mmW = 1.0 / devicePixelsPerMm.width(), mmH = 1.0 / devicePixelsPerMm.height();
    double unitsPerMm = 1;
    switch (s.mapMode) {
    case gdi::MM_LOMETRIC:
        unitsPerMm = 10;
        break;
    case gdi::MM_HIMETRIC:
        unitsPerMm = 100;
        break;
    case gdi::MM_LOENGLISH:
        unitsPerMm = 100 / 25.4;
        break;
    case gdi::MM_HIENGLISH:
        unitsPerMm = 1000 / 25.4;
        break;
    case gdi::MM_TWIPS:
        unitsPerMm = 1440 / 25.4;
        break;
    case gdi::MM_TEXT:
        s.winExt = s.vpExt = QSizeF(1, 1);
        return;
    default:
        return;
    }
    // The extents describe 1000 device pixels. At 4 pixels per mm, MM_LOMETRIC gives 10 * 0.25 *
    // 1000 = 2500 units for them, or 0.4 pixel per 0.1 mm. The negative viewport height below
    // makes y grow upwards, as these modes require.
    s.winExt = QSizeF(unitsPerMm * mmW * 1000, unitsPerMm * mmH * 1000);
    s.vpExt = QSizeF(1000, -1000);
}

void TGdiPlayer::SaveDc()
{
    // Beyond the depth limit a save is only counted, so that the restores that follow still pair
    // up with the right saves.
    if (static_cast<int>(stack_.size()) >= KMaxSaveDepth) {
        ++lostSaves_;
        return;
    }
    TDcState saved = s;
    if (inPath)
        saved.clip = s.clip;
    stack_.push_back(std::move(saved));
}

void TGdiPlayer::RestoreDc(int n)
{
    // n < 0: that many levels up; n > 0: back to the n-th saved state.
    int levels = 0;
    // Lost saves count towards the depth. With three saves, n = 2 unwinds 3 - 2 + 1 = 2 levels and
    // brings back the second; a request for more levels than exist is ignored.
    const int depth = static_cast<int>(stack_.size()) + lostSaves_;
    if (n < 0)
        levels = n < -depth ? 0 : -n;
    else if (n > 0 && n <= depth)
        levels = depth - n + 1;
    if (levels == 0)
        return;
    // Lost saves are the newest, so they are unwound first. While only they are used up, the
    // current state stays as it is, since no copy of it was kept.
    const int lost = std::min(levels, lostSaves_);
    lostSaves_ -= lost;
    levels -= lost;
    if (levels == 0)
        return;
    stack_.resize(stack_.size() - static_cast<std::size_t>(levels - 1));
    s = std::move(stack_.back());
    stack_.pop_back();
    // The clip sits at the same address after the assignment, so ApplyClip could not notice the
    // change without this flag.
    clipDirty_ = true;
}

void TGdiPlayer::SetObject(std::uint32_t index, TGdiObject obj)
{
    if (index < objects_.size())
        objects_[index] = std::move(obj);
}

TGdiObject* TGdiPlayer::Object(std::uint32_t index)
{
    return index < objects_.size() ? &objects_[index] : nullptr;
}

// Gives the lowest empty slot, or -1 when the table is full; std::monostate marks a slot as empty.
int TGdiPlayer::FreeSlot() const
{
    for (std::size_t i = 0; i < objects_.size(); ++i)
        if (std::holds_alternative<std::monostate>(objects_[i]))
            return static_cast<int>(i);
    return -1;
}

void TGdiPlayer::SelectObject(std::uint32_t index)
{
    // The high bit marks a stock object, so 0x80000005 selects stock object 5 without touching the
    // table.
    if (index >= 0x80000000u) {
        SelectStock(index & 0x7FFFFFFFu);
        return;
    }
    TGdiObject* o = Object(index);
    if (!o)
        return;
    // Objects are copied into the state, so deleting or replacing a slot later does not change
    // what is selected. An empty slot matches none of these and selects nothing.
    if (auto* p = std::get_if<TPenObj>(o))
        s.pen = *p;
    else if (auto* b = std::get_if<TBrushObj>(o))
        s.brush = *b;
    else if (auto* f = std::get_if<TFontObj>(o))
        s.font = *f;
    else if (auto* r = std::get_if<TRegionObj>(o)) {
        const QPainterPath out = ToOutput(r->path);
        CombineClip(&out, gdi::RGN_COPY);
    }
}

void TGdiPlayer::SelectStock(std::uint32_t stock)
{
    // Starting from a fresh TBrushObj keeps the pattern or hatch of the previous brush from
    // surviving in the stock one.
    auto brush = [&](int style, QColor c) {
        s.brush = TBrushObj{};
        s.brush.style = style;
        s.brush.color = c;
    };
    switch (stock) {
    case 0:
        brush(0, Qt::white);
        break;
    case 1:
        brush(0, QColor(192, 192, 192));
        break;
    case 2:
        brush(0, QColor(128, 128, 128));
        break;
    case 3:
        brush(0, QColor(64, 64, 64));
        break;
    case 4:
        brush(0, Qt::black);
        break;
    case 5:
        brush(1, Qt::white);
        break;
    case 6:
        s.pen = TPenObj{0, 0, Qt::white, {}};
        break;
    case 7:
        s.pen = TPenObj{0, 0, Qt::black, {}};
        break;
    case 8:
        s.pen = TPenObj{5, 0, Qt::black, {}};
        break;
    case 18:
        brush(0, Qt::white);
        break; // DC_BRUSH
    case 19:
        s.pen = TPenObj{0, 0, Qt::black, {}};
        break; // DC_PEN
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 16:
    case 17:
        s.font = TFontObj{}; // height 0: the player's default size
        break;
    default:
        break;
    }
}

void TGdiPlayer::DeleteObject(std::uint32_t index)
{
    if (index < objects_.size())
        objects_[index] = std::monostate{};
}

QPainterPath TGdiPlayer::ToOutput(const QPainterPath& logical) const
{
    QPainterPath out = Transform().map(logical);
    ClampPath(out);
    return out;
}

QPen TGdiPlayer::OutputPen() const
{
    const int style = s.pen.style & 0x0F;
    if (style == 5 || (s.rop2 == 11)) // PS_NULL, R2_NOP
        return Qt::NoPen;
    const bool geometric = (s.pen.style & 0x10000) != 0;
    double w = s.pen.width * LinearScale(Transform());
    // A degenerate transform can make the width infinite or NaN, which must not reach the pen.
    if (!Finite(w) || w < 0)
        w = 0;
    w = std::min(w, 1.0e5);
    if (!geometric && s.pen.width <= 1 && !emf)
        w = s.pen.width <= 0 ? 0 : w;
    QPen pen(s.pen.color, w);
    if (w > 0 && w < 1)
        pen.setWidthF(1); // GDI never draws thinner than a pixel
    // Width 0 is Qt's cosmetic pen, which stays one pixel wide under any transform.
    if (s.pen.width <= 0)
        pen.setWidth(0);
    switch (style) {
    case 1:
        pen.setStyle(Qt::DashLine);
        break;
    case 2:
        pen.setStyle(Qt::DotLine);
        break;
    case 3:
        pen.setStyle(Qt::DashDotLine);
        break;
    case 4:
        pen.setStyle(Qt::DashDotDotLine);
        break;
    case 7:
        // Qt wants an even number of dash entries, measured in pen widths. A dash of 6 at scale 2
        // with an output width of 6 becomes 6 * 2 / 6 = 2. Other lists leave the pen solid.
        if (!s.pen.dashes.empty() && s.pen.dashes.size() % 2 == 0) {
            QList<qreal> d;
            const double pw = std::max(w, 1.0);
            for (double v : s.pen.dashes)
                d << std::clamp(v * LinearScale(Transform()) / pw, 0.1, 1000.0);
            pen.setDashPattern(d);
        }
        break;
    default:
        break;
    }
    if (geometric || emf) {
        const int cap = s.pen.style & 0xF00, join = s.pen.style & 0xF000;
        pen.setCapStyle(cap == 0x100 ? Qt::SquareCap : cap == 0x200 ? Qt::FlatCap : Qt::RoundCap);
        pen.setJoinStyle(join == 0x1000   ? Qt::BevelJoin
                         : join == 0x2000 ? Qt::MiterJoin
                                          : Qt::RoundJoin);
    } else {
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
    }
    return pen;
}

QBrush TGdiPlayer::OutputBrush() const
{
    switch (s.brush.style) {
    case 1:
        return Qt::NoBrush;
    case 2: {
        static constexpr Qt::BrushStyle hatches[] = {Qt::HorPattern,   Qt::VerPattern,
                                                     Qt::FDiagPattern, Qt::BDiagPattern,
                                                     Qt::CrossPattern, Qt::DiagCrossPattern};
        // An unknown hatch number falls back to a solid fill, which also keeps the index inside
        // the table.
        const int h = s.brush.hatch;
        return QBrush(s.brush.color, h >= 0 && h < 6 ? hatches[h] : Qt::SolidPattern);
    }
    case 3:
    case 5:
    case 6:
        if (!s.brush.pattern.isNull())
            return QBrush(s.brush.pattern);
        return QBrush(s.brush.color);
    default:
        return QBrush(s.brush.color);
    }
}

void TGdiPlayer::ApplyRop(TRop rop)
{
    // The device is told only about changes, so each mode change has to go through here, or rop_
    // no longer says what the device is using.
    if (rop != rop_) {
        rop_ = rop;
        device_.SetRop(rop);
    }
}

void TGdiPlayer::ApplyClip()
{
    // The comparison sees only whether there is a clip, since its address in s does not change.
    // Code that alters the clip's content must set clipDirty_. The device receives a pointer into
    // s, not a copy.
    if (!clipDirty_ && appliedClip_ == (s.clip ? &*s.clip : nullptr))
        return;
    appliedClip_ = s.clip ? &*s.clip : nullptr;
    device_.SetClip(appliedClip_);
    clipDirty_ = false;
}

void TGdiPlayer::Draw(const QPainterPath& logical, bool fill, bool stroke)
{
    // While a path is open nothing is painted; brush, pen and mix mode are looked up when the path
    // is finally drawn.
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
        return; // R2_NOP
    default:
        break;
    }
    ApplyRop(rop);
    if (fill && brush.style() != Qt::NoBrush) {
        // In opaque mode the gaps between hatch lines show the background colour, so that is laid
        // down first.
        if (s.brush.style == 2 && s.bkMode == gdi::OPAQUE)
            Fill(out, QBrush(s.bkColor));
        Fill(out, brush);
    }
    if (stroke && pen.style() != Qt::NoPen)
        Stroke(out, pen);
}

bool TGdiPlayer::Oversized(const QPainterPath& out, QPainterPath* limit) const
{
    if (outputRect.isEmpty())
        return false;
    // For an output of 100 by 50 the margin is 264, so the limit runs from -264 to 364 across and
    // from -264 to 314 down. The control point rectangle is cheap to get and encloses every curve,
    // so geometry inside it needs no cut.
    const qreal m = std::max(outputRect.width(), outputRect.height()) * 2 + 64;
    const QRectF lim = outputRect.adjusted(-m, -m, m, m);
    if (lim.contains(out.controlPointRect()))
        return false;
    limit->addRect(lim);
    return true;
}

// Geometry far beyond the target is cut to a margin around it first: the rasteriser's work
// grows with the size of what it is given, not with what ends up visible.
void TGdiPlayer::Fill(const QPainterPath& out, const QBrush& brush)
{
    QPainterPath limit;
    if (Oversized(out, &limit)) {
        QPainterPath cut = out.intersected(limit);
        cut.setFillRule(out.fillRule());
        device_.FillPath(cut, brush);
        return;
    }
    device_.FillPath(out, brush);
}

void TGdiPlayer::Stroke(const QPainterPath& out, const QPen& pen)
{
    QPainterPath limit;
    if (Oversized(out, &limit)) {
        // An open line has no area to intersect, so its outline is cut and filled instead. The
        // line is made solid first, because dashes would be generated along its whole length, and
        // at least 1 wide so that the outline has an area.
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

void TGdiPlayer::AddToPath(const QPainterPath& logicalFigure, bool connect)
{
    // Mapping happens as each figure is added, so a transform change in the middle of a path
    // affects only the figures that come after it.
    QPainterPath out = ToOutput(logicalFigure);
    if (connect && path.elementCount() > 0 && out.elementCount() > 0) {
        // Continue the open figure: drop the figure's own move-to.
        for (int i = 1; i < out.elementCount(); ++i) {
            const QPainterPath::Element e = out.elementAt(i);
            if (e.type == QPainterPath::LineToElement)
                path.lineTo(e.x, e.y);
            else if (e.type == QPainterPath::CurveToElement && i + 2 < out.elementCount()) {
                // Qt stores a curve as three elements: this one is the first control point, and
                // the next two hold the second control point and the end.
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
    // From the current position every point adds a segment, so 3 points give 3 lines; otherwise
    // the first point is only the start and they give 2. Only the first form moves the current
    // position.
    for (std::size_t i = fromCurrent ? 0 : 1; i < pts.size(); ++i)
        f.lineTo(pts[i]);
    if (inPath)
        AddToPath(f, fromCurrent);
    else
        Draw(f, false, true);
    if (fromCurrent)
        s.curPos = pts.back();
}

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
    // All polygons go into one path, so the fill mode decides across them and an inner one can
    // become a hole.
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
    // Each curve uses three points after the start, and an incomplete group at the end is dropped:
    // 8 points without a current position give two curves and leave the last point unused.
    for (; i + 3 <= pts.size(); i += 3)
        f.cubicTo(pts[i], pts[i + 1], pts[i + 2]);
    if (inPath)
        AddToPath(f, fromCurrent);
    else
        Draw(f, false, true);
    if (fromCurrent && !pts.empty())
        s.curPos = f.currentPosition();
}

void TGdiPlayer::PolyDraw(const std::vector<QPointF>& pts, const std::vector<std::uint8_t>& types)
{
    QPainterPath f(s.curPos);
    QPointF start = s.curPos;
    for (std::size_t i = 0; i < pts.size() && i < types.size(); ++i) {
        // The lowest bit means "close the figure" and is masked off to get the kind, so 3 is a
        // line that also closes. For a curve the bit is read from its third point, because i has
        // moved on by then.
        const int t = types[i] & ~1;
        if (t == 6) {
            f.moveTo(pts[i]);
            start = pts[i];
        } else if (t == 2) {
            f.lineTo(pts[i]);
        } else if (t == 4 && i + 2 < pts.size()) {
            f.cubicTo(pts[i], pts[i + 1], pts[i + 2]);
            i += 2;
        }
        if (i < types.size() && (types[i] & 1)) {
            f.closeSubpath();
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
    // The corner size is the full ellipse, so half of it is the radius, capped at half the side:
    // in a rectangle 30 wide, a corner of 20 gives 10 and one of 40 gives 15.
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

void TGdiPlayer::Arc(TArc kind, const QRectF& box, const QPointF& start, const QPointF& end)
{
    const QRectF b = box.normalized();
    if (b.width() <= 0 || b.height() <= 0)
        return;
    const QPointF c = b.center();
    auto angle = [&](const QPointF& p) {
        // Dividing by the box size undoes the ellipse's stretch, as arcTo measures angles on the
        // circle before stretching. In a 200 by 100 box, a point 100 right of and 50 above the
        // centre gives 45 degrees.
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
    // Brings the sweep into the range above 0 up to 360. From 90 to 0 counter-clockwise, -90
    // becomes 270; equal start and end give the full ellipse.
    while (sweep <= 0)
        sweep += 360;
    while (sweep > 360)
        sweep -= 360;
    if (!ccw)
        sweep = -sweep;
    QPainterPath f;
    if (kind == TArc::Pie)
        f.moveTo(c);
    else if (kind == TArc::ArcTo)
        f.moveTo(s.curPos);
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
        // arcMoveTo starts at the arc itself, so no line leads into it.
        open.arcMoveTo(b, a1);
        open.arcTo(b, a1, sweep);
        if (inPath)
            AddToPath(open, false);
        else
            Draw(open, false, true);
        return;
    }
    f.closeSubpath();
    Draw(f, true, true);
}

void TGdiPlayer::AngleArc(const QPointF& c, double radius, double startDeg, double sweepDeg)
{
    if (!Finite(radius) || !Finite(startDeg) || !Finite(sweepDeg))
        return;
    // At most ten turns either way, which bounds the work a huge angle can cause.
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
    // The square is built in output units, so a pixel stays one unit wide whatever the mapping. It
    // is painted at once, even while a path is open.
    f.addRect(QRectF(std::floor(o.x()), std::floor(o.y()), 1, 1));
    ClampPath(f);
    ApplyClip();
    ApplyRop(TRop::Copy);
    Fill(f, QBrush(c));
}

void TGdiPlayer::FillPathNow(bool stroke, bool fill)
{
    inPath = false;
    // The path is taken over and cleared first, so it can be painted only once. It is already in
    // output coordinates, but brush, pen, fill mode and clip are those in force now. Filling comes
    // before stroking so that the line stays on top.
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

void TGdiPlayer::FillRegion(const QPainterPath& outputPath, const QBrush& brush)
{
    // The caller passes output coordinates, so no mapping takes place here.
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
    default:
        // Any other code is treated as a plain fill with the current brush, and a null brush
        // paints nothing.
        if (s.brush.style != 1) {
            ApplyRop(TRop::Copy);
            Fill(out, OutputBrush());
        }
        break;
    }
}

} // namespace snap::metafile
