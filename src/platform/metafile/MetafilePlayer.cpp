#include "platform/metafile/MetafilePlayer.h"

#include <QFontMetricsF>
#include <QPainterPathStroker>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace snap::metafile {

namespace {

constexpr int KMaxSaveDepth = 256;
constexpr int KMaxTextLength = 8192;
constexpr int KMaxFontPixels = 2048;
// Output coordinates beyond this are clamped: the rasteriser works in fixed point.
constexpr qreal KCoordLimit = 4.0e6;

bool Finite(qreal v)
{
    return std::isfinite(v);
}

void ClampPath(QPainterPath& path)
{
    const QRectF b = path.controlPointRect();
    if (Finite(b.left()) && Finite(b.right()) && Finite(b.top()) && Finite(b.bottom()) &&
        b.left() > -KCoordLimit && b.top() > -KCoordLimit && b.right() < KCoordLimit &&
        b.bottom() < KCoordLimit)
        return;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        auto clamp = [](qreal v) {
            return Finite(v) ? std::clamp(v, -KCoordLimit, KCoordLimit) : 0.0;
        };
        path.setElementPositionAt(i, clamp(e.x), clamp(e.y));
    }
}

double LinearScale(const QTransform& t)
{
    const double det = std::abs(t.m11() * t.m22() - t.m12() * t.m21());
    return Finite(det) ? std::sqrt(det) : 0.0;
}

QTransform WindowToViewport(const QPointF& wo, const QSizeF& we, const QPointF& vo,
                            const QSizeF& ve)
{
    const double sx = we.width() != 0 ? ve.width() / we.width() : 1.0;
    const double sy = we.height() != 0 ? ve.height() / we.height() : 1.0;
    return QTransform(sx, 0, 0, sy, vo.x() - wo.x() * sx, vo.y() - wo.y() * sy);
}

} // namespace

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
    s.winExt = QSizeF(unitsPerMm * mmW * 1000, unitsPerMm * mmH * 1000);
    s.vpExt = QSizeF(1000, -1000);
}

void TGdiPlayer::SaveDc()
{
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
    const int depth = static_cast<int>(stack_.size()) + lostSaves_;
    if (n < 0)
        levels = n < -depth ? 0 : -n;
    else if (n > 0 && n <= depth)
        levels = depth - n + 1;
    if (levels == 0)
        return;
    const int lost = std::min(levels, lostSaves_);
    lostSaves_ -= lost;
    levels -= lost;
    if (levels == 0)
        return;
    stack_.resize(stack_.size() - static_cast<std::size_t>(levels - 1));
    s = std::move(stack_.back());
    stack_.pop_back();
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

int TGdiPlayer::FreeSlot() const
{
    for (std::size_t i = 0; i < objects_.size(); ++i)
        if (std::holds_alternative<std::monostate>(objects_[i]))
            return static_cast<int>(i);
    return -1;
}

void TGdiPlayer::SelectObject(std::uint32_t index)
{
    if (index >= 0x80000000u) {
        SelectStock(index & 0x7FFFFFFFu);
        return;
    }
    TGdiObject* o = Object(index);
    if (!o)
        return;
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
    if (!Finite(w) || w < 0)
        w = 0;
    w = std::min(w, 1.0e5);
    if (!geometric && s.pen.width <= 1 && !emf)
        w = s.pen.width <= 0 ? 0 : w;
    QPen pen(s.pen.color, w);
    if (w > 0 && w < 1)
        pen.setWidthF(1); // GDI never draws thinner than a pixel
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
    if (rop != rop_) {
        rop_ = rop;
        device_.SetRop(rop);
    }
}

void TGdiPlayer::ApplyClip()
{
    if (!clipDirty_ && appliedClip_ == (s.clip ? &*s.clip : nullptr))
        return;
    appliedClip_ = s.clip ? &*s.clip : nullptr;
    device_.SetClip(appliedClip_);
    clipDirty_ = false;
}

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
    QPainterPath out = ToOutput(logicalFigure);
    if (connect && path.elementCount() > 0 && out.elementCount() > 0) {
        // Continue the open figure: drop the figure's own move-to.
        for (int i = 1; i < out.elementCount(); ++i) {
            const QPainterPath::Element e = out.elementAt(i);
            if (e.type == QPainterPath::LineToElement)
                path.lineTo(e.x, e.y);
            else if (e.type == QPainterPath::CurveToElement && i + 2 < out.elementCount()) {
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
    f.addRect(QRectF(std::floor(o.x()), std::floor(o.y()), 1, 1));
    ClampPath(f);
    ApplyClip();
    ApplyRop(TRop::Copy);
    Fill(f, QBrush(c));
}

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
        if (s.brush.style != 1) {
            ApplyRop(TRop::Copy);
            Fill(out, OutputBrush());
        }
        break;
    }
}

void TGdiPlayer::TextOut(const QPointF& ref, const QString& textIn, int options, const QRectF* rect,
                         const std::vector<double>& dx, bool useRefPoint)
{
    const QString text = textIn.left(KMaxTextLength);
    const QTransform t = Transform();
    auto savedClip = s.clip;
    if (rect && (options & gdi::ETO_OPAQUE)) {
        QPainterPath box;
        box.addRect(rect->normalized());
        ApplyClip();
        ApplyRop(TRop::Copy);
        Fill(ToOutput(box), QBrush(s.bkColor));
    }
    if (rect && (options & gdi::ETO_CLIPPED))
        IntersectClipRect(*rect);
    if (text.isEmpty()) {
        s.clip = savedClip;
        clipDirty_ = true;
        return;
    }
    const bool updateCp = (s.textAlign & gdi::TA_UPDATECP) != 0;
    const QPointF origin = updateCp || !useRefPoint ? (updateCp ? s.curPos : ref) : ref;

    // Text space: logical units with y down, upright whatever the mapping's flips.
    QTransform linear(t.m11(), t.m12(), t.m21(), t.m22(), 0, 0);
    if (linear.determinant() < 0)
        linear = QTransform(1, 0, 0, -1, 0, 0) * linear;
    const double outScale = LinearScale(t);
    double h = std::abs(s.font.height);
    if (h == 0 || !Finite(h))
        h = 12 / std::max(outScale, 1e-9);
    h = std::min(h, 1.0e7);
    const int px =
        std::clamp(static_cast<int>(std::lround(std::min(h * outScale, 1.0e6))), 1, KMaxFontPixels);
    const double f = h / px; // logical units per text-space unit

    QFont font(s.font.face.isEmpty() ? QStringLiteral("Sans Serif") : s.font.face);
    font.setPixelSize(px);
    font.setWeight(
        static_cast<QFont::Weight>(std::clamp(s.font.weight ? s.font.weight : 400, 1, 1000)));
    font.setItalic(s.font.italic);
    font.setUnderline(s.font.underline);
    font.setStrikeOut(s.font.strikeOut);
    QFontMetricsF fm(font);
    if (s.font.height > 0) { // cell height: shrink to the em
        const double cell = fm.ascent() + fm.descent();
        if (cell > 0) {
            const int em =
                std::clamp(static_cast<int>(std::lround(px * px / cell)), 1, KMaxFontPixels);
            font.setPixelSize(em);
            fm = QFontMetricsF(font);
        }
    }

    TTextRun run;
    run.font = font;
    run.text = text;
    run.color = s.textColor;
    double width = 0;
    if (!dx.empty()) {
        for (int i = 0; i < text.size(); ++i) {
            const double a =
                i < static_cast<int>(dx.size()) ? dx[static_cast<std::size_t>(i)] / f : 0;
            run.advances.push_back(Finite(a) ? std::clamp(a, -1.0e6, 1.0e6) : 0);
            width += run.advances.back();
        }
    } else {
        width = fm.horizontalAdvance(text);
    }
    double y = 0;
    const int v = s.textAlign & gdi::TA_BASELINE;
    if (v == gdi::TA_BASELINE)
        y = 0;
    else if (v == gdi::TA_BOTTOM)
        y = -fm.descent();
    else
        y = fm.ascent();
    const int hz = s.textAlign & gdi::TA_CENTER;
    run.x = hz == gdi::TA_CENTER ? -width / 2 : hz == gdi::TA_RIGHT ? -width : 0;

    QTransform rot;
    rot.rotate(-s.font.escapement / 10.0);
    const QPointF o = t.map(origin);
    if (!Finite(o.x()) || !Finite(o.y()) || std::abs(o.x()) > KCoordLimit ||
        std::abs(o.y()) > KCoordLimit) {
        s.clip = savedClip;
        clipDirty_ = true;
        return;
    }
    run.transform = QTransform::fromTranslate(0, y) * QTransform::fromScale(f, f) * rot * linear *
                    QTransform::fromTranslate(o.x(), o.y());
    ApplyClip();
    if (s.bkMode == gdi::OPAQUE && !(options & gdi::ETO_OPAQUE)) {
        QPainterPath box;
        box.addRect(QRectF(run.x, -fm.ascent(), width, fm.ascent() + fm.descent()));
        QPainterPath out = run.transform.map(box);
        ClampPath(out);
        ApplyRop(TRop::Copy);
        Fill(out, QBrush(s.bkColor));
    }
    ApplyRop(TRop::Copy);
    device_.DrawText(run);
    if (updateCp) {
        const QPointF advance = (QTransform::fromScale(f, f) * rot).map(QPointF(width, 0));
        // Back from text space to logical: undo the linear part's scale only along x.
        s.curPos = origin + QPointF(hz == 0 ? advance.x() : 0, 0);
    }
    s.clip = savedClip;
    clipDirty_ = true;
}

void TGdiPlayer::Image(const QRectF& logicalDest, const QImage& image, const QRectF& source,
                       std::uint32_t rop)
{
    if (image.isNull())
        return;
    ApplyClip();
    TRop r = TRop::Copy;
    switch (rop) {
    case 0x008800C6:
        r = TRop::And;
        break;
    case 0x00EE0086:
        r = TRop::Or;
        break;
    case 0x00660046:
        r = TRop::Xor;
        break;
    case 0x00330008:
        r = TRop::NotCopy;
        break;
    case 0x00AA0029:
        return;
    default:
        break;
    }
    ApplyRop(r);
    const QTransform t = Transform();
    const QPointF o = t.map(logicalDest.topLeft());
    if (!Finite(o.x()) || !Finite(o.y()) || std::abs(o.x()) > KCoordLimit ||
        std::abs(o.y()) > KCoordLimit ||
        LinearScale(t) * std::max(std::abs(logicalDest.width()), std::abs(logicalDest.height())) >
            KCoordLimit)
        return;
    device_.DrawImage(logicalDest, t, image, source);
}

void TGdiPlayer::IntersectClipRect(const QRectF& logical)
{
    QPainterPath r;
    r.addRect(logical.normalized());
    const QPainterPath out = ToOutput(r);
    CombineClip(&out, gdi::RGN_AND);
}

void TGdiPlayer::ExcludeClipRect(const QRectF& logical)
{
    QPainterPath r;
    r.addRect(logical.normalized());
    const QPainterPath out = ToOutput(r);
    CombineClip(&out, gdi::RGN_DIFF);
}

void TGdiPlayer::CombineClip(const QPainterPath* out, int mode)
{
    clipDirty_ = true;
    if (mode == gdi::RGN_COPY) {
        if (out)
            s.clip = *out;
        else
            s.clip.reset();
        return;
    }
    if (!out)
        return;
    if (!s.clip) {
        // No clip means everything: only AND and DIFF restrict it.
        if (mode == gdi::RGN_AND)
            s.clip = *out;
        else if (mode == gdi::RGN_DIFF) {
            QPainterPath all;
            all.addRect(QRectF(-KCoordLimit, -KCoordLimit, 2 * KCoordLimit, 2 * KCoordLimit));
            s.clip = all.subtracted(*out);
        }
        return;
    }
    switch (mode) {
    case gdi::RGN_AND:
        s.clip = s.clip->intersected(*out);
        break;
    case gdi::RGN_OR:
        s.clip = s.clip->united(*out);
        break;
    case gdi::RGN_XOR:
        s.clip = s.clip->united(*out).subtracted(s.clip->intersected(*out));
        break;
    case gdi::RGN_DIFF:
        s.clip = s.clip->subtracted(*out);
        break;
    default:
        break;
    }
}

void TGdiPlayer::OffsetClip(const QPointF& logicalDelta)
{
    if (!s.clip)
        return;
    const QTransform t = Transform();
    const QPointF d = t.map(logicalDelta) - t.map(QPointF());
    if (Finite(d.x()) && Finite(d.y())) {
        s.clip->translate(d);
        ClampPath(*s.clip);
        clipDirty_ = true;
    }
}

void TGdiPlayer::SelectClipPath(int mode)
{
    inPath = false;
    QPainterPath p = path;
    p.setFillRule(s.fillMode == gdi::WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    path = QPainterPath();
    CombineClip(&p, mode);
}

} // namespace snap::metafile
