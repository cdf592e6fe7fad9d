/*
 * Plays a parsed WMF onto a drawing device. PlayWmf sets up a player whose window is the header's
 * box and whose viewport is the target, then sends each record to Record, which decodes the
 * parameters and calls the matching player operation. State set by one record, such as colours,
 * selected objects, clip and position, lives in the player and shapes the records after it, so
 * they must run in file order. Playing stops at the closing record or when the work budget is used
 * up.
 */
#include "formats/metafile/EmfRecords.h"
#include "formats/metafile/MetafilePlayer.h"
#include "formats/metafile/PlayerLimits.h"
#include "formats/metafile/PlayerSupport.h"
#include "toolkit/core/Log.h"

namespace snap::metafile {

namespace {

// WMF parameters are 16-bit words after the 6-byte record header.
struct TParams {
    // Held by reference, so the reader must outlive the parameters; Record keeps both for one
    // call.
    const TByteReader& r;
    // Word 0 is at byte 6, so word 3 is read from byte 12.
    int I(std::size_t word) const { return r.I16(6 + 2 * word); }
    unsigned U(std::size_t word) const { return r.U16(6 + 2 * word); }
    std::uint32_t U32(std::size_t word) const { return r.U32(6 + 2 * word); }
    // Parameters are stored last argument first, which puts y ahead of x.
    QPointF YX(std::size_t word) const { return QPointF(I(word + 1), I(word)); }
    // bottom, right, top, left
    QRectF Rect(std::size_t word) const
    {
        // For a rectangle at word 0 the left edge is word 3 and the top is word 2.
        return QRectF(QPointF(I(word + 3), I(word + 2)), QPointF(I(word + 1), I(word)));
    }
};

// Unlike the parameters, array points have x first. The result is empty when the array does not
// fit or the budget cannot pay for it, and callers pass that on as a shape without points.
std::vector<QPointF> Points(TGdiPlayer& p, const TByteReader& r, std::size_t at, std::size_t n)
{
    std::vector<QPointF> pts;
    if (!r.Has(at, n * 4) || !p.Charge(n * KPointCost))
        return pts;
    pts.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        pts.emplace_back(r.I16(at + 4 * i), r.I16(at + 4 * i + 2));
    return pts;
}

QPainterPath Region(const TByteReader& r)
{
    // Region object: bounding box, then scans of left/right pairs between top and bottom.
    QPainterPath path;
    // Winding fill keeps the area filled where rectangles overlap; the odd-even rule would leave
    // holes there.
    path.setFillRule(Qt::WindingFill);
    const unsigned scans = r.U16(6 + 10);
    std::size_t at = 6 + 22;
    for (unsigned s = 0; s < scans && r.Has(at, 6); ++s) {
        const unsigned count = r.U16(at);
        const int top = r.I16(at + 2), bottom = r.I16(at + 4);
        if (!r.Has(at + 6, static_cast<std::size_t>(count) * 2 + 2))
            break;
        // Stepping by pairs while i + 1 is in range leaves out an unpaired last value.
        for (unsigned i = 0; i + 1 < count; i += 2) {
            const int left = r.I16(at + 6 + 2 * i), right = r.I16(at + 8 + 2 * i);
            if (right > left && bottom > top)
                path.addRect(QRectF(left, top, right - left, bottom - top));
        }
        // A scan is 6 bytes of count, top and bottom, then the values, then 2 closing bytes: a
        // count of 2 takes 12 bytes.
        at += 6 + static_cast<std::size_t>(count) * 2 + 2;
    }
    // With no usable scan the region falls back to its bounding box.
    if (path.isEmpty()) {
        const QRectF box(QPointF(r.I16(6 + 14), r.I16(6 + 16)),
                         QPointF(r.I16(6 + 18), r.I16(6 + 20)));
        if (box.width() > 0 && box.height() > 0)
            path.addRect(box);
    }
    return path;
}

// WMF records name objects by slot number alone, and a create record does not say which slot it
// gets. Each object created must therefore take a slot even if it cannot be used, or later numbers
// would point at the wrong object. With no free slot the object is dropped.
void Create(TGdiPlayer& p, TGdiObject obj)
{
    const int slot = p.FreeSlot();
    if (slot >= 0)
        p.SetObject(static_cast<std::uint32_t>(slot), std::move(obj));
}

// Carries out one record. Byte offsets count from the start of the record including its header,
// while the helpers in a count words after it.
void Record(TGdiPlayer& p, const TByteReader& r, std::uint16_t f)
{
    const TParams a{r};
    // The high byte of the type gives the number of parameter words, and the header is 3 words
    // more: a high byte of 9 means 24 bytes. A blit of exactly that size has no bitmap behind it.
    const bool noBitmap = r.Size() == (static_cast<std::size_t>(f >> 8) + 3) * 2;
    switch (f) {
    case wmf::SETWINDOWORG:
        p.s.winOrg = a.YX(0);
        break;
    case wmf::SETWINDOWEXT:
        p.s.winExt = QSizeF(a.I(1), a.I(0));
        break;
    case wmf::OFFSETWINDOWORG:
        p.s.winOrg += a.YX(0);
        break;
    case wmf::SCALEWINDOWEXT:
        // The words are y divisor, y factor, x divisor, x factor. A zero divisor skips the record;
        // otherwise a width of 100 with factor 3 and divisor 2 becomes 150.
        if (a.I(0) != 0 && a.I(2) != 0)
            p.s.winExt =
                QSizeF(p.s.winExt.width() * a.I(3) / a.I(2), p.s.winExt.height() * a.I(1) / a.I(0));
        break;
    case wmf::SETMAPMODE:
        // Other modes are ignored, so the picture keeps scaling to the target box.
        if (a.U(0) == gdi::MM_ISOTROPIC || a.U(0) == gdi::MM_ANISOTROPIC)
            p.s.mapMode = static_cast<int>(a.U(0));
        break;
    case wmf::SAVEDC:
        p.SaveDc();
        break;
    case wmf::RESTOREDC:
        p.RestoreDc(a.I(0));
        break;
    case wmf::SETBKMODE:
        p.s.bkMode = static_cast<int>(a.U(0));
        break;
    case wmf::SETPOLYFILLMODE:
        p.s.fillMode = static_cast<int>(a.U(0));
        break;
    case wmf::SETROP2:
        p.s.rop2 = static_cast<int>(a.U(0));
        break;
    case wmf::SETTEXTALIGN:
        p.s.textAlign = static_cast<int>(a.U(0));
        break;
    case wmf::SETTEXTCOLOR:
        p.s.textColor = ColorRef(a.U32(0));
        break;
    case wmf::SETBKCOLOR:
        p.s.bkColor = ColorRef(a.U32(0));
        break;
    case wmf::CREATEPENINDIRECT: {
        TPenObj pen;
        pen.style = static_cast<int>(a.U(0));
        // The width is stored as a point: word 1 is its x, word 2 is passed over, and the colour
        // starts at word 3.
        pen.width = a.I(1);
        pen.color = ColorRef(a.U32(3));
        Create(p, pen);
        break;
    }
    case wmf::CREATEBRUSHINDIRECT: {
        TBrushObj b;
        b.style = static_cast<int>(a.U(0));
        b.color = ColorRef(a.U32(1));
        b.hatch = static_cast<int>(a.U(3));
        Create(p, b);
        break;
    }
    case wmf::DIBCREATEPATTERNBRUSH: {
        TBrushObj b;
        b.style = 3;
        b.pattern = DecodePackedDib(p, r.Sub(10, r.Size() - 10), nullptr);
        // A bitmap that was refused becomes solid gray, so the brush still fills and still takes
        // its slot.
        if (b.pattern.isNull())
            b.style = 0, b.color = Qt::gray;
        Create(p, b);
        break;
    }
    case wmf::CREATEPATTERNBRUSH: {
        TBrushObj b;
        // The bitmap of this record type is not read; a gray brush takes the slot.
        b.color = Qt::gray;
        Create(p, b);
        break;
    }
    case wmf::CREATEFONTINDIRECT: {
        TFontObj font;
        font.height = a.I(0);
        font.escapement = a.I(2);
        font.weight = a.I(4);
        font.italic = r.U8(16) != 0;
        font.underline = r.U8(17) != 0;
        font.strikeOut = r.U8(18) != 0;
        std::size_t n = 0;
        // The face name ends at a zero byte, after 32 characters or at the end of the record,
        // whichever comes first.
        while (n < 32 && r.Has(24 + n, 1) && r.U8(24 + n) != 0)
            ++n;
        font.face = Latin1At(r, 24, n);
        Create(p, font);
        break;
    }
    case wmf::CREATEREGION:
        Create(p, TRegionObj{Region(r)});
        break;
    case wmf::CREATEPALETTE:
        // A placeholder that only holds the slot; the select records below skip it.
        Create(p, TOtherObj{});
        break;
    case wmf::SELECTOBJECT:
    case wmf::SELECTCLIPREGION:
        if (const TGdiObject* o = p.Object(a.U(0)); o && !std::holds_alternative<TOtherObj>(*o))
            p.SelectObject(a.U(0));
        break;
    case wmf::DELETEOBJECT:
        p.DeleteObject(a.U(0));
        break;
    case wmf::MOVETO:
        p.MoveTo(a.YX(0));
        break;
    case wmf::LINETO:
        p.LineTo(a.YX(0));
        break;
    case wmf::RECTANGLE:
        p.Rectangle(a.Rect(0));
        break;
    case wmf::ELLIPSE:
        p.Ellipse(a.Rect(0));
        break;
    case wmf::ROUNDRECT:
        // The corner size comes first in the record, which moves the rectangle to word 2.
        p.RoundRect(a.Rect(2), QSizeF(a.I(1), a.I(0)));
        break;
    case wmf::ARC:
        // The end point is at word 0 and the start point at word 2, so they are passed in swapped
        // order.
        p.Arc(TGdiPlayer::TArc::Arc, a.Rect(4), a.YX(2), a.YX(0));
        break;
    case wmf::PIE:
        p.Arc(TGdiPlayer::TArc::Pie, a.Rect(4), a.YX(2), a.YX(0));
        break;
    case wmf::CHORD:
        p.Arc(TGdiPlayer::TArc::Chord, a.Rect(4), a.YX(2), a.YX(0));
        break;
    case wmf::POLYGON:
        // The count is at byte 6 and the points start right after it, at byte 8.
        p.Polygon({Points(p, r, 8, static_cast<std::size_t>(std::max(a.I(0), 0)))});
        break;
    case wmf::POLYLINE:
        p.Polyline(Points(p, r, 8, static_cast<std::size_t>(std::max(a.I(0), 0))), false);
        break;
    case wmf::POLYPOLYGON: {
        const std::size_t polys = a.U(0);
        std::vector<std::vector<QPointF>> all;
        // The points of all polygons follow the whole table of counts: with 3 polygons they start
        // at byte 14.
        std::size_t at = 8 + 2 * polys;
        for (std::size_t i = 0; i < polys; ++i) {
            const std::size_t n = a.U(1 + i);
            all.push_back(Points(p, r, at, n));
            // Moves on even if Points gave nothing, so the next polygon is read from its own
            // place.
            at += 4 * n;
        }
        p.Polygon(all);
        break;
    }
    case wmf::SETPIXEL:
        p.SetPixel(a.YX(2), ColorRef(a.U32(0)));
        break;
    case wmf::PATBLT:
        // The raster operation fills words 0 and 1, then come height, width, y and x.
        p.PatBlt(QRectF(a.I(5), a.I(4), a.I(3), a.I(2)), a.U32(0));
        break;
    case wmf::INTERSECTCLIPRECT:
        p.IntersectClipRect(a.Rect(0));
        break;
    case wmf::EXCLUDECLIPRECT:
        p.ExcludeClipRect(a.Rect(0));
        break;
    case wmf::OFFSETCLIPRGN:
        p.OffsetClip(a.YX(0));
        break;
    case wmf::FILLREGION:
    case wmf::PAINTREGION: {
        const TGdiObject* rg = p.Object(a.U(0));
        if (!rg || !std::holds_alternative<TRegionObj>(*rg))
            break;
        const QPainterPath out = p.ToOutput(std::get<TRegionObj>(*rg).path);
        // FILLREGION borrows the brush slot for one fill. The exits on a missing or wrong object
        // come before the brush is replaced, so they have nothing to restore.
        const TBrushObj saved = p.s.brush;
        if (f == wmf::FILLREGION) {
            const TGdiObject* b = p.Object(a.U(1));
            if (!b || !std::holds_alternative<TBrushObj>(*b))
                break;
            p.s.brush = std::get<TBrushObj>(*b);
        }
        p.FillRegion(out, p.OutputBrush());
        p.s.brush = saved;
        break;
    }
    case wmf::TEXTOUT: {
        const std::size_t n = static_cast<std::size_t>(std::max(a.I(0), 0));
        // The position follows the padded string: n = 5 puts y at byte 14 and x at byte 16.
        const std::size_t after = 8 + (n + 1) / 2 * 2;
        p.TextOut(QPointF(r.I16(after + 2), r.I16(after)), Latin1At(r, 8, n), 0, nullptr, {}, true);
        break;
    }
    case wmf::EXTTEXTOUT: {
        const std::size_t n = static_cast<std::size_t>(std::max(a.I(2), 0));
        const int options = static_cast<int>(a.U(3));
        const bool hasRect = (options & 0x0006) != 0;
        // This rectangle is stored as left, top, right, bottom, the reverse of the order Rect
        // reads.
        const QRectF rect(QPointF(a.I(4), a.I(5)), QPointF(a.I(6), a.I(7)));
        const std::size_t at = 14 + (hasRect ? 8 : 0);
        std::vector<double> dx;
        const std::size_t dxAt = at + (n + 1) / 2 * 2;
        // The spacings start after the padded string: n = 3 without a rectangle has text at byte
        // 14 and spacings at byte 18. When they do not fit, dx stays empty and TextOut uses the
        // font's own widths.
        if (r.Has(dxAt, n * 2))
            for (std::size_t i = 0; i < n; ++i)
                dx.push_back(r.I16(dxAt + 2 * i));
        p.TextOut(a.YX(0), Latin1At(r, at, n), options, hasRect ? &rect : nullptr, dx, true);
        break;
    }
    case wmf::DIBBITBLT:
    case wmf::BITBLT: {
        // Without a bitmap the record has one extra word ahead of the destination, so its fields
        // are read one word later.
        const std::size_t k = noBitmap ? 1 : 0;
        const QRectF dest(a.I(7 + k), a.I(6 + k), a.I(5 + k), a.I(4 + k));
        const QRectF src(a.I(3 + k), a.I(2 + k), dest.width(), dest.height());
        // With no bitmap to draw, the destination is painted with the raster operation alone.
        // BITBLT always goes this way.
        if (noBitmap || f == wmf::BITBLT) {
            p.PatBlt(dest, a.U32(0));
            break;
        }
        DrawDib(p, DecodePackedDib(p, r.Sub(22, r.Size() - 22), nullptr), dest, src, a.U32(0));
        break;
    }
    case wmf::DIBSTRETCHBLT:
    case wmf::STRETCHBLT: {
        const std::size_t k = noBitmap ? 1 : 0;
        const QRectF dest(a.I(9 + k), a.I(8 + k), a.I(7 + k), a.I(6 + k));
        const QRectF src(a.I(5), a.I(4), a.I(3), a.I(2));
        if (noBitmap || f == wmf::STRETCHBLT) {
            p.PatBlt(dest, a.U32(0));
            break;
        }
        DrawDib(p, DecodePackedDib(p, r.Sub(26, r.Size() - 26), nullptr), dest, src, a.U32(0));
        break;
    }
    case wmf::STRETCHDIB: {
        bool bottomUp = true;
        const QImage img = DecodePackedDib(p, r.Sub(28, r.Size() - 28), &bottomUp);
        const QRectF dest(a.I(10), a.I(9), a.I(8), a.I(7));
        // The rows are turned to top-down here; a null image passes through, and DrawDib ignores
        // it.
        DrawDib(p, img, dest, SourceRect(img, bottomUp, a.I(6), a.I(5), a.I(4), a.I(3)), a.U32(0));
        break;
    }
    case wmf::SETDIBTODEV: {
        bool bottomUp = true;
        const QImage img = DecodePackedDib(p, r.Sub(24, r.Size() - 24), &bottomUp);
        const QRectF dest(a.I(8), a.I(7), a.I(6), a.I(5));
        // This record has no scaling: the source takes its width and height from the destination's
        // words 6 and 5.
        DrawDib(p, img, dest, SourceRect(img, bottomUp, a.I(4), a.I(3), a.I(6), a.I(5)),
                0x00CC0020);
        break;
    }
    default:
        // Viewport records end up here too, so the file cannot move the picture out of the target
        // set by PlayWmf.
        break;
    }
}

} // namespace

// Returns true when the budget lasted to the end, false when the picture is only partly drawn.
// Skipped or undecodable records do not make it false.
bool PlayWmf(const TWmfDocument& doc, TDrawDevice& device, const QRectF& target)
{
    TGdiPlayer p(device, doc.header.nObjects);
    p.emf = false;
    p.outputRect = target;
    // The placeable header's box maps onto the target; the file's own window records move it.
    const QRect& b = doc.header.bbox;
    p.s.mapMode = gdi::MM_ANISOTROPIC;
    p.s.winOrg = b.topLeft();
    p.s.winExt = QSizeF(b.width(), b.height());
    p.s.vpOrg = target.topLeft();
    p.s.vpExt = target.size();
    // Until the file selects a font, a height of 0 makes TextOut use its 12-pixel default.
    p.s.font.height = 0;
    for (const TRecord& rec : doc.records) {
        // The flat charge per record also bounds files full of records that draw nothing: the
        // budget covers about 7.8 million of them.
        if (rec.type == wmf::EOF_ || !p.Charge(KRecordCost))
            break;
        Record(p, doc.Record(rec), static_cast<std::uint16_t>(rec.type));
        // A record can use up the budget partway through, so it is checked again before the next
        // one.
        if (p.Exhausted())
            break;
    }
    if (p.Exhausted())
        qCWarning(lcFormats) << "WMF: the drawing's work budget ran out; the rest is skipped";
    return !p.Exhausted();
}

} // namespace snap::metafile
