// The player's device context: mapping modes, the save stack, the object table and the
// output pen and brush made from the selected objects.

#include <algorithm>
#include <cmath>

#include "formats/metafile/MetafilePlayer.h"
#include "formats/metafile/PlayerLimits.h"

namespace snap::metafile {

namespace {

// Maps the window origin onto the viewport origin and scales by the ratio of extents. With window
// origin 100 and extent 200, viewport origin 10 and extent 50, the scale is 0.25 and the offset
// -15, so 100 goes to 10 and 300 to 60. A zero window extent gives scale 1 instead of a division
// by zero.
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

// Takes units from the work budget. A refusal is permanent: later charges fail too, even small
// ones that would fit. Because work_ never passes the budget, comparing with the remainder cannot
// wrap, as adding first could.
bool TGdiPlayer::Charge(std::uint64_t units)
{
    if (exhausted_ || units > KWorkBudget - work_) {
        exhausted_ = true;
        return false;
    }
    work_ += units;
    return true;
}

// Charges for visible pixels only, so a shape wholly outside the output costs just the fixed part.
// A visible 200 by 100 area at 0.5 units per pixel costs 10000 plus fixed.
bool TGdiPlayer::ChargeArea(const QRectF& out, double unitsPerPixel, std::uint64_t fixed)
{
    const QRectF area = out.normalized().intersected(outputRect).intersected(device_.PixelArea());
    const double pixels = area.isEmpty() ? 0.0 : area.width() * area.height();
    // The limit keeps the conversion to a 64-bit integer in range.
    const double units = std::min(pixels * unitsPerPixel, 1.0e18);
    return Charge(fixed + static_cast<std::uint64_t>(units));
}

QTransform TGdiPlayer::Transform() const
{
    QTransform page;
    // In an EMF this mode only moves the origin and ignores the extents; a WMF in the same mode
    // still scales by them.
    if (s.mapMode == gdi::MM_TEXT && emf) {
        page = QTransform::fromTranslate(s.vpOrg.x() - s.winOrg.x(), s.vpOrg.y() - s.winOrg.y());
    } else {
        QSizeF ve = s.vpExt;
        if (s.mapMode == gdi::MM_ISOTROPIC && s.winExt.width() != 0 && s.winExt.height() != 0) {
            const double sx = std::abs(ve.width() / s.winExt.width());
            const double sy = std::abs(ve.height() / s.winExt.height());
            // The smaller scale wins, so the picture fits both ways: window 100 by 100 in viewport
            // 200 by 50 gives 2 and 0.5, and the viewport used becomes 50 by 50.
            const double k = std::min(sx, sy);
            ve = QSizeF(std::copysign(k * std::abs(s.winExt.width()), ve.width()),
                        std::copysign(k * std::abs(s.winExt.height()), ve.height()));
            // The signs of the viewport extent stay; only the magnitude is matched.
            ve = QSizeF(ve.width() * (s.winExt.width() < 0 ? -1 : 1),
                        ve.height() * (s.winExt.height() < 0 ? -1 : 1));
        }
        page = WindowToViewport(s.winOrg, s.winExt, s.vpOrg, ve);
    }
    // Qt applies the left factor first: world, then page, then output.
    return s.world * page * deviceToOutput;
}

// Expresses a fixed unit as the logical units covered by 1000 device pixels. At 4 pixels per mm,
// MM_LOMETRIC gives 10 * 0.25 * 1000 = 2500 units, so 10 units span 4 pixels, or 1 mm. Both parts
// of devicePixelsPerMm must be non-zero.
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
    // Modes with adjustable extents keep the ones already set.
    default:
        return;
    }
    s.winExt = QSizeF(unitsPerMm * mmW * 1000, unitsPerMm * mmH * 1000);
    // The negative height makes y grow upwards, as these modes require.
    s.vpExt = QSizeF(1000, -1000);
}

void TGdiPlayer::SaveDc()
{
    // Saves beyond the limit are only counted, so that their matching restores do not pop older
    // states.
    if (static_cast<int>(stack_.size()) >= KMaxSaveDepth) {
        ++lostSaves_;
        return;
    }
    TDcState saved = s;
    if (inPath)
        saved.clip = s.clip;
    stack_.push_back(std::move(saved));
}

// Zero, or a level that was never saved, changes nothing. With three saved states, -1 returns to
// the third, 2 gives 3 - 2 + 1 = 2 levels and returns to the second, and -5 is ignored.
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
    // Uncounted states are the newest, so they are used up first. With two stored and three lost,
    // going up four levels uses the three lost ones and then restores the top stored state.
    const int lost = std::min(levels, lostSaves_);
    lostSaves_ -= lost;
    levels -= lost;
    if (levels == 0)
        return;
    // Drops the states above the wanted one, leaving it last to be moved out and popped.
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

// The pointer leads into the table itself, so a later SetObject or DeleteObject on that index
// changes what it shows. It is null when the index is out of range.
TGdiObject* TGdiPlayer::Object(std::uint32_t index)
{
    return index < objects_.size() ? &objects_[index] : nullptr;
}

// Returns the lowest empty slot, the order in which WMF numbers its objects, or -1 when the table
// is full.
int TGdiPlayer::FreeSlot() const
{
    for (std::size_t i = 0; i < objects_.size(); ++i)
        if (std::holds_alternative<std::monostate>(objects_[i]))
            return static_cast<int>(i);
    return -1;
}

// The high bit marks a stock object: 0x80000005 selects stock 5. Pens, brushes and fonts are
// copied into the state, so they stay in use after their slot is deleted or refilled. An empty
// slot changes nothing.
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
        // A region is mapped with the transform in force now and replaces the clip; later mapping
        // changes do not move it.
        const QPainterPath out = ToOutput(r->path);
        CombineClip(&out, gdi::RGN_COPY);
    }
}

void TGdiPlayer::SelectStock(std::uint32_t stock)
{
    auto brush = [&](int style, QColor c) {
        // Starting from a fresh brush keeps an earlier pattern or hatch from carrying over.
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
        // Style 5 is the null pen, for which OutputPen returns no pen.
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

// Clamping follows the mapping because it is the output coordinates that must stay bounded.
QPainterPath TGdiPlayer::ToOutput(const QPainterPath& logical) const
{
    QPainterPath out = Transform().map(logical);
    ClampPath(out);
    return out;
}

// Builds the Qt pen in output units: a width of 40 at scale 0.05 becomes 2, and a width of 1 at
// scale 0.2 is raised from 0.2 to 1.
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
    // Qt treats width 0 as a hairline one pixel wide whatever the transform.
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
        // Qt needs an even number of dash entries, measured in pen widths: a dash of 30 at scale
        // 0.1 under a pen 3 wide becomes 1. An empty or odd list leaves the line solid.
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
        // The hatch number comes from the file, so it is checked before indexing; one outside 0 to
        // 5 paints solid.
        const int h = s.brush.hatch;
        return QBrush(s.brush.color, h >= 0 && h < 6 ? hatches[h] : Qt::SolidPattern);
    }
    case 3:
    case 5:
    case 6:
        // Without a usable pattern image the brush falls back to its plain colour.
        if (!s.brush.pattern.isNull())
            return QBrush(s.brush.pattern);
        return QBrush(s.brush.color);
    default:
        return QBrush(s.brush.color);
    }
}

} // namespace snap::metafile
