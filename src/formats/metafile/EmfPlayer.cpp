/*
 * Replays the records of an enhanced metafile on a TDrawDevice by way of a TGdiPlayer, which holds
 * the state of the device context. PlayEmf works out the mapping from reference device pixels to
 * the target, then passes the records in file order to Record until an EOF record comes or the
 * work budget is spent. Record reads fields at fixed offsets and changes the state in p.s, edits
 * the current path or calls a drawing method of the player. Order matters, because a drawing
 * record takes its mapping, objects and clip from the records before it.
 */
#include <QPainterPathStroker>
#include <cmath>

#include "formats/metafile/EmfRecords.h"
#include "formats/metafile/MetafilePlayer.h"
#include "formats/metafile/PlayerLimits.h"
#include "formats/metafile/PlayerSupport.h"
#include "toolkit/core/Log.h"

namespace snap::metafile {

namespace {

// The corners are kept as stored: left, top, right, bottom. A record with right < left gives a
// rectangle of negative width, so a caller that needs an ordered one must normalize it.
QRectF RectAt(const TByteReader& r, std::size_t at)
{
    return QRectF(QPointF(r.I32(at), r.I32(at + 4)), QPointF(r.I32(at + 8), r.I32(at + 12)));
}

QPointF PointAt(const TByteReader& r, std::size_t at)
{
    return QPointF(r.I32(at), r.I32(at + 4));
}

// Gives all n points or none. The result is empty when the record is too short for n points or
// when the budget refuses their cost. Has comes first, so a count the record can't hold is not
// charged, and both tests come before reserve, so that a count from the file can't ask for memory
// on its own word. A small point is two 16-bit values (4 bytes), the other kind two 32-bit ones (8
// bytes).
std::vector<QPointF> Points(TGdiPlayer& p, const TByteReader& r, std::size_t at, std::size_t n,
                            bool small)
{
    std::vector<QPointF> pts;
    const std::size_t unit = small ? 4 : 8;
    if (!r.Has(at, n * unit) || !p.Charge(n * KPointCost))
        return pts;
    pts.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t o = at + i * unit;
        pts.emplace_back(small ? QPointF(r.I16(o), r.I16(o + 2)) : PointAt(r, o));
    }
    return pts;
}

// The record holds the number of polygons at 24, the total of points at 28, one count per polygon
// from 32 on, then the points of all polygons in one run. With two polygons of 3 and 4 points the
// run starts at 32 + 4 * 2 = 40; the first polygon takes points 0 to 2, the second 3 to 6.
std::vector<std::vector<QPointF>> PolyPoints(TGdiPlayer& p, const TByteReader& r, bool small)
{
    const std::size_t polys = r.U32(24), total = r.U32(28);
    std::vector<std::vector<QPointF>> out;
    if (!r.Has(32, polys * 4))
        return out;
    const std::vector<QPointF> all = Points(p, r, 32 + 4 * polys, total, small);
    std::size_t at = 0;
    for (std::size_t i = 0; i < polys; ++i) {
        const std::size_t n = r.U32(32 + 4 * i);
        // Compared with what is left, not as at + n: at never passes all.size(), so the
        // subtraction can't wrap. A count too large ends the loop and the polygons before it are
        // kept.
        if (n > all.size() - at)
            break;
        out.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(at),
                         all.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    }
    return out;
}

// Reads the six floats in the order m11, m12, m21, m22, dx, dy. t is written only when each of
// them is finite and no larger than 1e9 in size, so after false the caller's transform is
// unchanged and no NaN reaches the mapping.
bool FiniteXform(const TByteReader& r, std::size_t at, QTransform& t)
{
    float v[6];
    for (int i = 0; i < 6; ++i) {
        v[i] = r.F32(at + 4 * static_cast<std::size_t>(i));
        if (!std::isfinite(v[i]) || std::abs(v[i]) > 1e9f)
            return false;
    }
    t = QTransform(v[0], v[1], v[2], v[3], v[4], v[5]);
    return true;
}

// Follows a pair of offset and size stored at offAt; the offset counts from the start of the
// record. An empty reader stands for a block of size zero and for one that reaches outside the
// record.
TByteReader Block(const TByteReader& r, std::size_t offAt)
{
    const std::uint32_t off = r.U32(offAt), cb = r.U32(offAt + 4);
    if (cb == 0 || !r.Has(off, cb))
        return {};
    return r.Sub(off, cb);
}

// bmiAt and bitsAt are the places of two offset and size pairs, not of the data. bottomUp may be
// nullptr when the caller has no use for the row order.
QImage Dib(TGdiPlayer& p, const TByteReader& r, std::size_t bmiAt, std::size_t bitsAt,
           bool* bottomUp)
{
    return DecodeRecordDib(p, Block(r, bmiAt), Block(r, bitsAt), bottomUp);
}

// Reads a LOGFONTW. Width (at + 4), orientation (at + 12) and the character set and quality bytes
// (at + 23 to at + 27) are passed over.
TFontObj FontAt(const TByteReader& r, std::size_t at)
{
    TFontObj f;
    f.height = r.I32(at);
    f.escapement = r.I32(at + 8);
    f.weight = r.I32(at + 16);
    f.italic = r.U8(at + 20) != 0;
    f.underline = r.U8(at + 21) != 0;
    f.strikeOut = r.U8(at + 22) != 0;
    QString face = Utf16At(r, at + 28, 32);
    // The name field has 32 UTF-16 units, and what follows its first zero is left over. A name
    // that fills the field has no zero and is taken whole.
    const qsizetype nul = face.indexOf(QChar(0));
    f.face = nul >= 0 ? face.left(nul) : face;
    return f;
}

// at is where the text block starts: reference point, character count, string offset, options,
// rectangle, offset of the advances. The two offsets count from the start of the record and not
// from at, which is why r is the whole record even when several text blocks share it.
void Text(TGdiPlayer& p, const TByteReader& r, std::size_t at, bool wide)
{
    const QPointF ref = PointAt(r, at);
    const std::size_t n = r.U32(at + 8);
    const std::size_t offString = r.U32(at + 12);
    const int options = static_cast<int>(r.U32(at + 16));
    const QRectF rect = RectAt(r, at + 20);
    const std::size_t offDx = r.U32(at + 36);
    if (options & 0x10) // glyph indices: no font to map them through
        return;
    QString text;
    if (wide)
        text = Utf16At(r, offString, n);
    else
        text = Latin1At(r, offString, n);
    std::vector<double> dx;
    // With ETO_PDY (0x2000) each character has an x and a y advance, 8 bytes in all, and only x is
    // taken: for three characters the values at offDx, offDx + 8 and offDx + 16. When the array is
    // absent or doesn't fit in the record, dx stays empty.
    const std::size_t unit = (options & 0x2000) ? 8 : 4;
    if (offDx && r.Has(offDx, n * unit))
        for (std::size_t i = 0; i < n; ++i)
            dx.push_back(r.I32(offDx + i * unit));
    p.TextOut(ref, text, options, &rect, dx, true);
}

// Applies one record. Bytes 0 to 7 are its type and size, so parameters start at 8; drawing
// records that carry a bounds rectangle have it at 8 to 23 and their own fields from 24 on, and
// those bounds are not used here.
void Record(TGdiPlayer& p, const TByteReader& r, std::uint32_t type)
{
    switch (type) {
    // Extents count only in the two scaled modes: GDI ignores them in the fixed ones, where
    // writers still set them (to anything).
    case emr::SETWINDOWEXTEX:
        if (p.ScaledMapping())
            p.s.winExt = QSizeF(r.I32(8), r.I32(12));
        break;
    case emr::SETWINDOWORGEX:
        p.s.winOrg = PointAt(r, 8);
        break;
    case emr::SETVIEWPORTEXTEX:
        if (p.ScaledMapping())
            p.s.vpExt = QSizeF(r.I32(8), r.I32(12));
        break;
    case emr::SETVIEWPORTORGEX:
        p.s.vpOrg = PointAt(r, 8);
        break;
    case emr::SCALEVIEWPORTEXTEX:
    case emr::SCALEWINDOWEXTEX: {
        const double xn = r.I32(8), xd = r.I32(12), yn = r.I32(16), yd = r.I32(20);
        // A zero denominator leaves both extents as they are. The arithmetic is in doubles, so
        // nothing is cut off: an extent of 50 scaled by 3/4 becomes 37.5.
        if (xd == 0 || yd == 0 || !p.ScaledMapping())
            break;
        QSizeF& e = type == emr::SCALEVIEWPORTEXTEX ? p.s.vpExt : p.s.winExt;
        e = QSizeF(e.width() * xn / xd, e.height() * yn / yd);
        break;
    }
    case emr::SETMAPMODE: {
        const int mode = static_cast<int>(r.U32(8));
        if (mode < gdi::MM_TEXT || mode > gdi::MM_ANISOTROPIC)
            break;
        const int old = p.s.mapMode;
        p.s.mapMode = mode;
        // A fixed mode gets its extents from FixedMapping. Going from MM_TEXT to a scaled mode
        // starts at one to one; coming from any other mode the extents stay, so the scale of a
        // metric mode carries over until the file sets new extents.
        if (mode != gdi::MM_ISOTROPIC && mode != gdi::MM_ANISOTROPIC)
            p.FixedMapping();
        else if (old == gdi::MM_TEXT)
            p.s.winExt = p.s.vpExt = QSizeF(1, 1);
        break;
    }
    case emr::SETWORLDTRANSFORM: {
        QTransform t;
        if (FiniteXform(r, 8, t))
            p.s.world = t;
        break;
    }
    case emr::MODIFYWORLDTRANSFORM: {
        QTransform t;
        if (!FiniteXform(r, 8, t))
            break;
        // QTransform multiplies row vectors, so the left factor is applied first. With a world
        // that adds 10 and a t that doubles, mode 2 takes x = 1 to 1 * 2 + 10 = 12, and mode 3
        // takes it to (1 + 10) * 2 = 22.
        switch (r.U32(32)) {
        case 1:
            p.s.world = QTransform();
            break;
        case 2:
            p.s.world = t * p.s.world;
            break;
        case 3:
            p.s.world = p.s.world * t;
            break;
        case 4:
            p.s.world = t;
            break;
        default:
            break;
        }
        break;
    }
    case emr::SAVEDC:
        p.SaveDc();
        break;
    case emr::RESTOREDC:
        p.RestoreDc(r.I32(8));
        break;
    case emr::SETBKMODE:
        p.s.bkMode = static_cast<int>(r.U32(8));
        break;
    case emr::SETPOLYFILLMODE:
        p.s.fillMode = static_cast<int>(r.U32(8));
        break;
    case emr::SETROP2:
        p.s.rop2 = static_cast<int>(r.U32(8));
        break;
    case emr::SETTEXTALIGN:
        p.s.textAlign = static_cast<int>(r.U32(8));
        break;
    case emr::SETTEXTCOLOR:
        p.s.textColor = ColorRef(r.U32(8));
        break;
    case emr::SETBKCOLOR:
        p.s.bkColor = ColorRef(r.U32(8));
        break;
    case emr::SETARCDIRECTION:
        // 2 is AD_CLOCKWISE; any other value counts as counterclockwise.
        p.s.clockwise = r.U32(8) == 2;
        break;
    case emr::SELECTOBJECT:
        p.SelectObject(r.U32(8));
        break;
    case emr::DELETEOBJECT:
        p.DeleteObject(r.U32(8));
        break;
    case emr::CREATEPEN: {
        TPenObj pen;
        pen.style = static_cast<int>(r.U32(12));
        // The width is stored as a point whose y, at 20, has no meaning; hence the colour at 24.
        pen.width = r.I32(16);
        pen.color = ColorRef(r.U32(24));
        p.SetObject(r.U32(8), pen);
        break;
    }
    case emr::EXTCREATEPEN: {
        TPenObj pen;
        pen.style = static_cast<int>(r.U32(28));
        pen.width = r.U32(32);
        pen.color = ColorRef(r.U32(40));
        // The low four bits are the line style and 5 is PS_NULL; the bits for type, caps and joins
        // stay.
        if (r.U32(36) == 1) // BS_NULL brush: nothing drawn
            pen.style = (pen.style & ~0x0F) | 5;
        // The cap keeps the loop and the dash list short whatever count the record states.
        const std::uint32_t n = std::min<std::uint32_t>(r.U32(48), 64);
        for (std::uint32_t i = 0; i < n; ++i)
            pen.dashes.push_back(r.U32(52 + 4 * i));
        p.SetObject(r.U32(8), pen);
        break;
    }
    case emr::CREATEBRUSHINDIRECT: {
        TBrushObj b;
        b.style = static_cast<int>(r.U32(12));
        b.color = ColorRef(r.U32(16));
        b.hatch = static_cast<int>(r.U32(20));
        p.SetObject(r.U32(8), b);
        break;
    }
    case emr::CREATEDIBPATTERNBRUSHPT:
    case emr::CREATEMONOBRUSH: {
        TBrushObj b;
        // 3 is BS_PATTERN. When the bitmap can't be decoded the brush turns into solid grey, so
        // that shapes filled with it still show and the handle is still filled for later
        // SELECTOBJECT records.
        b.style = 3;
        b.pattern = DecodeRecordDib(p, Block(r, 16), Block(r, 24), nullptr);
        if (b.pattern.isNull())
            b.style = 0, b.color = Qt::gray;
        p.SetObject(r.U32(8), b);
        break;
    }
    case emr::EXTCREATEFONTINDIRECTW:
        p.SetObject(r.U32(8), FontAt(r, 12));
        break;
    case emr::MOVETOEX:
        p.MoveTo(PointAt(r, 8));
        break;
    case emr::LINETO:
        p.LineTo(PointAt(r, 8));
        break;
    case emr::RECTANGLE:
        p.Rectangle(RectAt(r, 8));
        break;
    case emr::ELLIPSE:
        p.Ellipse(RectAt(r, 8));
        break;
    case emr::ROUNDRECT:
        p.RoundRect(RectAt(r, 8), QSizeF(r.I32(24), r.I32(28)));
        break;
    case emr::ARC:
        p.Arc(TGdiPlayer::TArc::Arc, RectAt(r, 8), PointAt(r, 24), PointAt(r, 32));
        break;
    case emr::ARCTO:
        p.Arc(TGdiPlayer::TArc::ArcTo, RectAt(r, 8), PointAt(r, 24), PointAt(r, 32));
        break;
    case emr::CHORD:
        p.Arc(TGdiPlayer::TArc::Chord, RectAt(r, 8), PointAt(r, 24), PointAt(r, 32));
        break;
    case emr::PIE:
        p.Arc(TGdiPlayer::TArc::Pie, RectAt(r, 8), PointAt(r, 24), PointAt(r, 32));
        break;
    case emr::ANGLEARC:
        p.AngleArc(PointAt(r, 8), r.U32(16), r.F32(20), r.F32(24));
        break;
    case emr::POLYLINE:
    case emr::POLYLINE16:
        // In the records of this family the count is at 24 and the points at 28; the 16-bit types
        // differ only in the size of a point. The last argument tells the TO forms apart, which in
        // GDI start at the current position.
        p.Polyline(Points(p, r, 28, r.U32(24), type == emr::POLYLINE16), false);
        break;
    case emr::POLYLINETO:
    case emr::POLYLINETO16:
        p.Polyline(Points(p, r, 28, r.U32(24), type == emr::POLYLINETO16), true);
        break;
    case emr::POLYGON:
    case emr::POLYGON16:
        p.Polygon({Points(p, r, 28, r.U32(24), type == emr::POLYGON16)});
        break;
    case emr::POLYBEZIER:
    case emr::POLYBEZIER16:
        p.PolyBezier(Points(p, r, 28, r.U32(24), type == emr::POLYBEZIER16), false);
        break;
    case emr::POLYBEZIERTO:
    case emr::POLYBEZIERTO16:
        p.PolyBezier(Points(p, r, 28, r.U32(24), type == emr::POLYBEZIERTO16), true);
        break;
    case emr::POLYPOLYGON:
    case emr::POLYPOLYGON16:
        p.Polygon(PolyPoints(p, r, type == emr::POLYPOLYGON16));
        break;
    case emr::POLYPOLYLINE:
    case emr::POLYPOLYLINE16:
        p.PolyPolyline(PolyPoints(p, r, type == emr::POLYPOLYLINE16));
        break;
    case emr::POLYDRAW:
    case emr::POLYDRAW16: {
        const bool small = type == emr::POLYDRAW16;
        const std::size_t n = r.U32(24);
        const std::vector<QPointF> pts = Points(p, r, 28, n, small);
        std::vector<std::uint8_t> types;
        const std::size_t at = 28 + n * (small ? 4 : 8);
        // One type byte per point follows the points. The two lists can differ in length: Points
        // gives n or nothing, while the types stop where the record ends.
        for (std::size_t i = 0; i < n && r.Has(at + i, 1); ++i)
            types.push_back(r.U8(at + i));
        p.PolyDraw(pts, types);
        break;
    }
    case emr::SETPIXELV:
        p.SetPixel(PointAt(r, 8), ColorRef(r.U32(16)));
        break;
    case emr::BEGINPATH:
        p.BeginPath();
        break;
    case emr::ENDPATH:
        // Only the recording stops. The path itself stays in p.path for the fill, stroke or clip
        // record that follows, whereas ABORTPATH drops it as well.
        p.inPath = false;
        break;
    case emr::ABORTPATH:
        p.inPath = false;
        p.path = QPainterPath();
        break;
    case emr::CLOSEFIGURE:
        p.CloseFigure();
        break;
    case emr::FILLPATH:
        p.FillPathNow(false, true);
        break;
    case emr::STROKEANDFILLPATH:
        p.FillPathNow(true, true);
        break;
    case emr::STROKEPATH:
        p.StrokeCurrentPath();
        break;
    case emr::FLATTENPATH: {
        QPainterPath flat;
        // toSubpathPolygons replaces curves by line segments, so the rebuilt path has only
        // straight ones.
        for (const QPolygonF& poly : p.path.toSubpathPolygons())
            flat.addPolygon(poly);
        p.path = flat;
        break;
    }
    case emr::WIDENPATH: {
        QPainterPathStroker stroker(p.OutputPen());
        p.path = stroker.createStroke(p.path);
        break;
    }
    case emr::SELECTCLIPPATH:
        p.SelectClipPath(static_cast<int>(r.U32(8)));
        break;
    case emr::INTERSECTCLIPRECT:
        p.IntersectClipRect(RectAt(r, 8));
        break;
    case emr::EXCLUDECLIPRECT:
        p.ExcludeClipRect(RectAt(r, 8));
        break;
    case emr::OFFSETCLIPRGN:
        p.OffsetClip(PointAt(r, 8));
        break;
    case emr::SETMETARGN:
        break;
    case emr::EXTSELECTCLIPRGN: {
        const std::uint32_t cb = r.U32(8);
        const int mode = static_cast<int>(r.U32(12));
        // Zero bytes of region data with RGN_COPY takes the clip away; with any other mode the
        // record changes nothing.
        if (cb == 0) {
            if (mode == gdi::RGN_COPY)
                p.CombineClip(nullptr, gdi::RGN_COPY);
            break;
        }
        // Region data is in device units, so it goes through deviceToOutput alone; the world
        // transform and the window and viewport must not be applied to it.
        const QPainterPath out = p.deviceToOutput.map(RegionPath(r, 16, cb));
        p.CombineClip(&out, mode);
        break;
    }
    case emr::FILLRGN:
    case emr::PAINTRGN:
    case emr::INVERTRGN: {
        // FILLRGN has its brush handle at 28, which moves the region data on by four bytes.
        const std::size_t at = type == emr::FILLRGN ? 32 : 28;
        const QPainterPath out = p.deviceToOutput.map(RegionPath(r, at, r.U32(24)));
        if (type == emr::FILLRGN) {
            // The brush named by the record serves this one fill. The one selected before is put
            // back, because later records still count on it.
            const TDcState saved = p.s;
            p.SelectObject(r.U32(28));
            p.FillRegion(out, p.OutputBrush());
            p.s.brush = saved.brush;
        } else if (type == emr::PAINTRGN) {
            p.FillRegion(out, p.OutputBrush());
        }
        break;
    }
    case emr::EXTTEXTOUTW:
    case emr::EXTTEXTOUTA:
        Text(p, r, 36, type == emr::EXTTEXTOUTW);
        break;
    case emr::POLYTEXTOUTW:
    case emr::POLYTEXTOUTA: {
        // Each text block takes 40 bytes, the first at 40. Has ends the loop at the end of the
        // record, so a huge count costs nothing.
        const std::size_t n = r.U32(36);
        for (std::size_t i = 0; i < n && r.Has(40 + 40 * i, 40); ++i)
            Text(p, r, 40 + 40 * i, type == emr::POLYTEXTOUTW);
        break;
    }
    case emr::BITBLT:
    case emr::STRETCHBLT: {
        const QRectF dest(r.I32(24), r.I32(28), r.I32(32), r.I32(36));
        const std::uint32_t rop = r.U32(40);
        // A header size of zero means the blt has no source bitmap and works with the brush and
        // the destination alone.
        if (r.U32(88) == 0) {
            p.PatBlt(dest, rop);
            break;
        }
        const QImage img = Dib(p, r, 84, 92, nullptr);
        // A BITBLT record has no source size: it copies one to one, so the size of the destination
        // serves for both.
        const double cxSrc = type == emr::STRETCHBLT ? r.I32(100) : dest.width();
        const double cySrc = type == emr::STRETCHBLT ? r.I32(104) : dest.height();
        // The source of a blt counts rows top-down in its own device context.
        DrawDib(p, img, dest, QRectF(r.I32(44), r.I32(48), cxSrc, cySrc), rop);
        break;
    }
    case emr::STRETCHDIBITS: {
        bool bottomUp = true;
        const QImage img = Dib(p, r, 48, 56, &bottomUp);
        const QRectF dest(r.I32(24), r.I32(28), r.I32(72), r.I32(76));
        // The y of the source depends on the row order of the DIB, so SourceRect needs to know
        // whether it is bottom-up.
        DrawDib(p, img, dest, SourceRect(img, bottomUp, r.I32(32), r.I32(36), r.I32(40), r.I32(44)),
                r.U32(68));
        break;
    }
    case emr::SETDIBITSTODEVICE: {
        bool bottomUp = true;
        const QImage img = Dib(p, r, 48, 56, &bottomUp);
        const double cx = r.I32(40), cy = r.I32(44);
        // One size serves source and destination, and as the record has no raster operation field,
        // SRCCOPY is passed.
        const QRectF dest(r.I32(24), r.I32(28), cx, cy);
        DrawDib(p, img, dest, SourceRect(img, bottomUp, r.I32(32), r.I32(36), cx, cy), 0x00CC0020);
        break;
    }
    default:
        break; // unknown or not drawn: skipped
    }
}

} // namespace

// Returns false when the work budget ran out; what was drawn until then stays on the device.
bool PlayEmf(const TEmfDocument& doc, TDrawDevice& device, const QRectF& target)
{
    const TEmfHeader& h = doc.header;
    // At least one handle, since index 0 belongs to the metafile itself.
    TGdiPlayer p(device, static_cast<int>(std::max<std::uint32_t>(h.nHandles, 1)));
    p.emf = true;
    p.outputRect = target;
    // Example: 100000 pixels over 1000000 microns give 100000 * 1000 / 1000000 = 100 pixels per
    // mm. The frame is in 0.01 mm, hence the division by 100 below.
    p.devicePixelsPerMm = QSizeF(h.devicePixels.width() * 1000.0 / h.deviceMicrons.width(),
                                 h.devicePixels.height() * 1000.0 / h.deviceMicrons.height());
    // The frame, in reference device pixels, is what maps onto the target.
    QRectF frame(QPointF(h.frame.left() * p.devicePixelsPerMm.width() / 100.0,
                         h.frame.top() * p.devicePixelsPerMm.height() / 100.0),
                 QPointF(h.frame.right() * p.devicePixelsPerMm.width() / 100.0,
                         h.frame.bottom() * p.devicePixelsPerMm.height() / 100.0));
    frame = frame.normalized();
    if (frame.width() <= 0 || frame.height() <= 0) {
        // In doubles: the bounds' corners are any 32-bit values, their difference may not fit.
        const QRect& b = h.bounds;
        const double left = std::min<double>(b.left(), b.right());
        const double top = std::min<double>(b.top(), b.bottom());
        // The far corner of the bounds is inside them, so 0 to 99 is 100 pixels wide. The + 1 also
        // keeps the size at 1 or more, and the scale below never divides by zero.
        const double width = std::abs(double(b.right()) - double(b.left())) + 1.0;
        const double height = std::abs(double(b.bottom()) - double(b.top())) + 1.0;
        frame = QRectF(left, top, width, height);
    }
    const double sx = target.width() / frame.width(), sy = target.height() / frame.height();
    // The offsets put the frame's top left corner on the target's. A frame from 100 to 300 on a
    // target from 0 to 50 gives sx = 0.25 and an offset of -25, so 300 lands on 300 * 0.25 - 25 =
    // 50.
    p.deviceToOutput = QTransform(sx, 0, 0, sy, target.left() - frame.left() * sx,
                                  target.top() - frame.top() * sy);
    for (const TRecord& rec : doc.records) {
        // Each record costs something even when it draws nothing, so a long run of idle records
        // uses up the budget too.
        if (rec.type == emr::EOF_ || !p.Charge(KRecordCost))
            break;
        Record(p, doc.Record(rec), rec.type);
        // Asked again here because a record also charges for its own work, such as its points.
        if (p.Exhausted())
            break;
    }
    if (p.Exhausted())
        qCWarning(lcFormats) << "EMF: the drawing's work budget ran out; the rest is skipped";
    return !p.Exhausted();
}

} // namespace snap::metafile
