// The player's text, raster and clipping operations.

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

#include "formats/metafile/MetafilePlayer.h"
#include "formats/metafile/PlayerLimits.h"

namespace snap::metafile {

// Draws in a fixed order: opaque rectangle, clip, background box, then glyphs. The clip is
// narrowed in s.clip itself, so each way out after that must put savedClip back and set
// clipDirty_, or the text's clip would stay on for later records.
void TGdiPlayer::TextOut(const QPointF& ref, const QString& textIn, int options, const QRectF* rect,
                         const std::vector<double>& dx, bool useRefPoint)
{
    const QString text = textIn.left(KMaxTextLength);
    const QTransform t = Transform();
    auto savedClip = s.clip;
    // Filled before the rectangle joins the clip, and also when the text is empty: a record with
    // no characters can still paint its box.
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
    // The flip is applied first, on the text side, so it cancels a y-up mapping: with m11 = 1 and
    // m22 = -1 the product is the identity and the glyphs stand upright.
    if (linear.determinant() < 0)
        linear = QTransform(1, 0, 0, -1, 0, 0) * linear;
    const double outScale = LinearScale(t);
    double h = std::abs(s.font.height);
    // A zero height means 12 output pixels: at a scale of 0.1 that is h = 120 logical units.
    if (h == 0 || !Finite(h))
        h = 12 / std::max(outScale, 1e-9);
    h = std::min(h, 1.0e7);
    const int px =
        std::clamp(static_cast<int>(std::lround(std::min(h * outScale, 1.0e6))), 1, KMaxFontPixels);
    // Takes up what rounding and clamping of px changed. A height of 5000 at scale 1 gives px =
    // 2048 and f of about 2.44, so the text still comes out 5000 units high.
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
            // A font of px pixels has a cell taller or shorter than px, so the em is scaled by px
            // / cell: px = 20 with a measured cell of 24 gives 17. The factor f keeps using px,
            // since the cell is what now measures about px units.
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
            // Spacings come in logical units and are divided by f to get text-space units: 10 at f
            // = 0.5 becomes 20. Characters past the end of dx get no advance.
            const double a =
                i < static_cast<int>(dx.size()) ? dx[static_cast<std::size_t>(i)] / f : 0;
            run.advances.push_back(Finite(a) ? std::clamp(a, -1.0e6, 1.0e6) : 0);
            width += run.advances.back();
        }
    } else {
        width = fm.horizontalAdvance(text);
    }
    double y = 0;
    // TA_BASELINE includes the bit of TA_BOTTOM, so the masked value is compared whole, baseline
    // first; testing single bits would mix them up. TA_CENTER and TA_RIGHT below overlap the same
    // way.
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
    // Escapement is in tenths of a degree counterclockwise, while Qt turns clockwise with y down,
    // hence the sign: 900 makes the text run upwards.
    rot.rotate(-static_cast<double>(s.font.escapement) / 10.0); // any 32-bit value
    const QPointF o = t.map(origin);
    if (!Finite(o.x()) || !Finite(o.y()) || std::abs(o.x()) > KCoordLimit ||
        std::abs(o.y()) > KCoordLimit) {
        s.clip = savedClip;
        clipDirty_ = true;
        return;
    }
    // Qt applies these from left to right: alignment shift, scale to logical units, rotation,
    // mapping, then the move to the origin. Having the shift first makes the alignment turn with
    // the text.
    run.transform = QTransform::fromTranslate(0, y) * QTransform::fromScale(f, f) * rot * linear *
                    QTransform::fromTranslate(o.x(), o.y());
    ApplyClip();
    // Skipped when ETO_OPAQUE was given, as that option already asks for its own rectangle as the
    // background.
    if (s.bkMode == gdi::OPAQUE && !(options & gdi::ETO_OPAQUE)) {
        QPainterPath box;
        box.addRect(QRectF(run.x, -fm.ascent(), width, fm.ascent() + fm.descent()));
        QPainterPath out = run.transform.map(box);
        ClampPath(out);
        ApplyRop(TRop::Copy);
        Fill(out, QBrush(s.bkColor));
    }
    ApplyRop(TRop::Copy);
    // The run's box in text space (an em above the baseline and one below), in output space.
    const double em = run.font.pixelSize();
    if (!ChargeArea(run.transform.mapRect(QRectF(run.x, -em, width, 2 * em)), KGlyphCost,
                    static_cast<std::uint64_t>(text.size()) * KPointCost)) {
        s.clip = savedClip;
        clipDirty_ = true;
        return;
    }
    device_.DrawText(run);
    if (updateCp) {
        // The width goes back through f and the rotation: 120 text-space units at f = 0.5 and no
        // rotation are 60 logical ones.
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
    // The raster operation picks how pixels combine. The one that returns leaves the destination
    // as it is, so nothing is charged or drawn; codes not listed draw as a plain copy.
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
    // An image placed or scaled past the coordinate limit is dropped whole, because clamping its
    // corners would distort it.
    if (!Finite(o.x()) || !Finite(o.y()) || std::abs(o.x()) > KCoordLimit ||
        std::abs(o.y()) > KCoordLimit ||
        LinearScale(t) * std::max(std::abs(logicalDest.width()), std::abs(logicalDest.height())) >
            KCoordLimit)
        return;
    if (!ChargeArea(t.mapRect(logicalDest), KBlitCost, KRecordCost))
        return;
    device_.DrawImage(logicalDest, t, image, source);
}

void TGdiPlayer::IntersectClipRect(const QRectF& logical)
{
    QPainterPath r;
    r.addRect(logical.normalized());
    // Clips are kept in output space, so mapping changes made later in the file do not move them.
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

// Combines an output-space path with the current clip. A null out removes the clip for RGN_COPY
// and changes nothing for the other modes.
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
            // Subtracting needs a shape to start from, so a square reaching KCoordLimit each way
            // stands for the unlimited area.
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
        // Exclusive or, built as the union less the overlap.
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
    // Subtracting the mapped zero point leaves the scale and rotation without the translation: at
    // scale 2 and offset 100, a delta of 5 gives 110 - 100 = 10.
    const QPointF d = t.map(logicalDelta) - t.map(QPointF());
    if (Finite(d.x()) && Finite(d.y())) {
        s.clip->translate(d);
        ClampPath(*s.clip);
        clipDirty_ = true;
    }
}

// Ends the path and uses it up: the copy takes the fill mode in force now, and the stored path is
// emptied. It goes to CombineClip unmapped, so path has to be in output coordinates already.
void TGdiPlayer::SelectClipPath(int mode)
{
    inPath = false;
    QPainterPath p = path;
    p.setFillRule(s.fillMode == gdi::WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    path = QPainterPath();
    CombineClip(&p, mode);
}

} // namespace snap::metafile
