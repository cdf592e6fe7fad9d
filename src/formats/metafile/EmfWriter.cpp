/*
 * Converts a WMF document to the bytes of an EMF by playing it onto a device that records instead
 * of drawing. WmfToEmf works out the size of the picture, lets PlayWmf drive a TEmfRecorder and
 * takes the file from Finish. Coordinates reach the recorder resolved, so it writes no mapping or
 * world transform records. Fills, strokes and texts each create their object in the one shared
 * handle slot, select it, draw, and free the slot for the next. The records gather in body_ and
 * are counted in records_, because the header that goes in front states their size and number.
 */
#include <QRegion>
#include <algorithm>
#include <cmath>

#include "formats/metafile/ByteWriter.h"
#include "formats/metafile/DibRecords.h"
#include "formats/metafile/DrawDevice.h"
#include "formats/metafile/EmfRecords.h"
#include "formats/metafile/MetafilePlayer.h"
#include "formats/metafile/MetafileWriters.h"
#include "formats/metafile/WriterCodes.h"

namespace snap::metafile {

namespace {

// Rounds to the nearest integer, halves away from zero: 2.5 gives 3. Infinity and NaN give 0, and
// the limit of 1e9 keeps the cast within 32 bits with room for the - 1 and + 1 around it.
std::int32_t C32(qreal v)
{
    if (!std::isfinite(v))
        return 0;
    return static_cast<std::int32_t>(std::lround(std::clamp<qreal>(v, -1.0e9, 1.0e9)));
}

constexpr std::uint32_t KNullPen = emr::KStockBase + 8;
constexpr std::uint32_t KNullBrush = emr::KStockBase + 5;
// Handle 0 is the metafile itself, so 1 is the first free one; the header's handle count of 2 goes
// with it.
constexpr std::uint32_t KSlot = 1;

// Records an EMF in MM_TEXT whose device pixels are 0.01 mm.
class TEmfRecorder : public TDrawDevice {
public:
    // A new device context has a black pen and a white brush. With the null ones selected a fill
    // gets no outline, and each drawing method must put back the one it replaced.
    TEmfRecorder(int width, int height) : width_(width), height_(height)
    {
        Rec(emr::SETBKMODE, {gdi::TRANSPARENT});
        Rec(emr::SELECTOBJECT, {KNullPen});
        Rec(emr::SELECTOBJECT, {KNullBrush});
    }

    // To be called once, after the last drawing call: it adds the EOF record to body_, and a
    // second call would add another.
    QByteArray Finish()
    {
        // No palette entries, their offset, and the record's size once more at its end: 8 + 12 =
        // 20.
        Rec(emr::EOF_, {0, 16, 20});
        TByteWriter h;
        // The length is given because the UTF-16 text is full of zero bytes. 24 bytes are 12 units
        // with the closing double zero, and a multiple of four, so the header ends aligned at 108
        // + 24 = 132.
        const QByteArray desc = QByteArray("S\0n\0a\0p\0h\0o\0l\0m\0e\0\0\0\0\0\0\0", 24);
        h.U32(emr::HEADER);
        h.U32(108 + static_cast<std::uint32_t>(desc.size()));
        h.I32(0);
        h.I32(0);
        // Bounds include their last pixel, hence - 1, while the frame is a plain size in 0.01 mm.
        // Both can use the same numbers only because a device pixel is 0.01 mm.
        h.I32(width_ - 1);
        h.I32(height_ - 1); // bounds
        h.I32(0);
        h.I32(0);
        h.I32(width_);
        h.I32(height_); // frame
        h.U32(KEmfSignature);
        h.U32(0x10000);
        h.U32(static_cast<std::uint32_t>(108 + desc.size() + body_.bytes.size()));
        // + 1 for the header, which is a record too but isn't in body_.
        h.U32(records_ + 1);
        h.U16(2); // handles: the metafile's own and one slot
        h.U16(0);
        h.U32(static_cast<std::uint32_t>(desc.size() / 2));
        h.U32(108);
        h.U32(0); // palette entries
        // 100000 pixels over 1000 mm make one pixel equal to one frame unit. The size in
        // micrometres further down must state the same 1000 mm.
        h.I32(100000);
        h.I32(100000); // reference device: 100 pixels per mm
        h.I32(1000);
        h.I32(1000);
        h.U32(0);
        h.U32(0);
        h.U32(0); // pixel format, OpenGL
        h.I32(1000000);
        h.I32(1000000);
        h.bytes.append(desc);
        h.bytes.append(body_.bytes);
        return h.bytes;
    }

    void SetClip(const QPainterPath* clip) override
    {
        if (!clip) {
            // No region data with RGN_COPY means no clipping.
            Rec(emr::EXTSELECTCLIPRGN, {0, gdi::RGN_COPY});
            return;
        }
        // Clips are made of rectangles nearly always; anything else keeps its bounding box.
        // (Polygon regions are avoided: Qt 6.4 leaks on degenerate ones.)
        QRegion region;
        for (const QPolygonF& sub : clip->toSubpathPolygons()) {
            const QRectF b = sub.boundingRect();
            // A QRect made from two corners includes the second one: edges at 10 and 20 become
            // pixels 10 to 19. The + 1 further down turns 19 back into the edge 20 that region
            // data wants.
            region += QRect(QPoint(C32(b.left()), C32(b.top())),
                            QPoint(C32(b.right()) - 1, C32(b.bottom()) - 1));
            if (region.rectCount() > 10000)
                break;
        }
        TByteWriter w;
        // Capped again because the last union may have gone past the limit.
        const int n = std::min(region.rectCount(), 10000);
        // Region data is a 32-byte header and 16 bytes a rectangle, so two rectangles take 64
        // bytes. The header repeats its own size, the type 1 (rectangles), the count, the bytes of
        // the rectangles and their bounds.
        w.U32(static_cast<std::uint32_t>(32 + 16 * n));
        w.U32(gdi::RGN_COPY);
        const QRect b = region.boundingRect();
        w.U32(32);
        w.U32(1);
        w.U32(static_cast<std::uint32_t>(n));
        w.U32(static_cast<std::uint32_t>(16 * n));
        w.I32(b.left());
        w.I32(b.top());
        w.I32(b.right() + 1);
        w.I32(b.bottom() + 1);
        int i = 0;
        for (const QRect& r : region) {
            if (i++ >= n)
                break;
            w.I32(r.left());
            w.I32(r.top());
            w.I32(r.right() + 1);
            w.I32(r.bottom() + 1);
        }
        // Intersecting with it gives nothing whatever clip was in force, so the old clip needn't
        // be reset first.
        if (n == 0) // everything clipped away: an empty rectangle still selects a region
            Rec(emr::INTERSECTCLIPRECT, {0, 0, 0, 0});
        else
            RecBytes(emr::EXTSELECTCLIPRGN, w.bytes);
    }

    void SetRop(TRop rop) override { Rec(emr::SETROP2, {Rop2Of(rop)}); }

    void FillPath(const QPainterPath& path, const QBrush& brush) override
    {
        if (brush.style() == Qt::NoBrush)
            return;
        const QList<QPolygonF> polys = path.toSubpathPolygons();
        if (polys.isEmpty())
            return;
        if (brush.style() == Qt::TexturePattern && !brush.textureImage().isNull()) {
            const QByteArray dib = PackedDib(brush.textureImage(), 32);
            TByteWriter w;
            w.U32(KSlot);
            w.U32(0);
            // Offsets count from the start of the record: 8 bytes of type and size and six values
            // make 32, and the bits follow the 40-byte header at 72. That holds only because a DIB
            // of 24 or 32 bits has no colour table in between.
            w.U32(32);
            w.U32(40);
            w.U32(72);
            w.U32(static_cast<std::uint32_t>(dib.size() - 40));
            w.bytes.append(dib);
            RecBytes(emr::CREATEDIBPATTERNBRUSHPT, w.bytes);
        } else {
            // A negative hatch means the style isn't one; the brush is then solid (0, not 2) and
            // the hatch field gets 0.
            const int hatch = HatchOf(brush.style());
            Rec(emr::CREATEBRUSHINDIRECT,
                {KSlot, static_cast<std::uint32_t>(hatch >= 0 ? 2 : 0), ColorRefOf(brush.color()),
                 static_cast<std::uint32_t>(std::max(hatch, 0))});
        }
        Rec(emr::SELECTOBJECT, {KSlot});
        Rec(emr::SETPOLYFILLMODE,
            {static_cast<std::uint32_t>(path.fillRule() == Qt::WindingFill ? 2 : 1)});
        PolyPoly(emr::POLYPOLYGON, polys);
        // The null brush goes in before the delete, as GDI objects mustn't be deleted while
        // selected, and the next drawing call needs the slot.
        Rec(emr::SELECTOBJECT, {KNullBrush});
        Rec(emr::DELETEOBJECT, {KSlot});
    }

    void StrokePath(const QPainterPath& path, const QPen& pen) override
    {
        const QList<QPolygonF> polys = path.toSubpathPolygons();
        if (polys.isEmpty())
            return;
        std::uint32_t style = PenStyleOf(pen.style());
        const std::uint32_t width = static_cast<std::uint32_t>(std::max(0, C32(pen.widthF())));
        // Caps and joins count only for geometric pens; a pen of width 0 or 1 stays cosmetic.
        // Round caps and round joins are the zero bits.
        if (width > 1) {
            style |= 0x10000; // PS_GEOMETRIC, with the pen's caps and joins
            style |= pen.capStyle() == Qt::SquareCap ? 0x100
                     : pen.capStyle() == Qt::FlatCap ? 0x200
                                                     : 0;
            style |= pen.joinStyle() == Qt::BevelJoin   ? 0x1000
                     : pen.joinStyle() == Qt::MiterJoin ? 0x2000
                                                        : 0;
        }
        // The four zeros after the slot are the offsets and sizes of a brush bitmap there isn't;
        // the last two are the hatch and the number of dashes.
        Rec(emr::EXTCREATEPEN, {KSlot, 0, 0, 0, 0, style, width, 0, ColorRefOf(pen.color()), 0, 0});
        Rec(emr::SELECTOBJECT, {KSlot});
        PolyPoly(emr::POLYPOLYLINE, polys);
        Rec(emr::SELECTOBJECT, {KNullPen});
        Rec(emr::DELETEOBJECT, {KSlot});
    }

    void DrawText(const TTextRun& run) override
    {
        const QTransform& t = run.transform;
        // A font record has one height and an angle, so the transform is reduced to the root of
        // its area factor: doubling both axes gives sqrt(4) = 2, and scaling by 4 and 1 also gives
        // 2. Rotation doesn't change it.
        const qreal scale = std::sqrt(std::abs(t.determinant()));
        const int height =
            std::clamp(static_cast<int>(std::lround(run.font.pixelSize() * scale)), 1, 1 << 24);
        const int esc = EscapementOf(t);
        TByteWriter f;
        f.U32(KSlot);
        // A negative height asks for the height of the characters, not of the line cell, which is
        // what a pixel size means.
        f.I32(-height);
        f.I32(0);
        f.I32(esc);
        f.I32(esc);
        f.I32(run.font.weight() >= QFont::Bold ? 700 : 400);
        f.U8(run.font.italic());
        f.U8(run.font.underline());
        f.U8(run.font.strikeOut());
        f.U8(1); // DEFAULT_CHARSET
        f.U32(0);
        // 31 units at most, so that the field of 32 keeps a closing zero.
        const QString face = run.font.family().left(31);
        for (int i = 0; i < 32; ++i)
            f.U16(i < face.size() ? face.at(i).unicode() : 0);
        RecBytes(emr::EXTCREATEFONTINDIRECTW, f.bytes);
        Rec(emr::SELECTOBJECT, {KSlot});
        Rec(emr::SETTEXTCOLOR, {ColorRefOf(run.color)});
        Rec(emr::SETTEXTALIGN, {gdi::TA_BASELINE});
        const QPointF o = t.map(QPointF(run.x, 0));
        const QString text = run.text;
        const std::uint32_t n = static_cast<std::uint32_t>(text.size());
        // 8 bytes of type and size and 68 of fixed fields come before the string. The advances
        // start at the next multiple of four, which must agree with w.Pad below: three characters
        // take 6 bytes, padded to 8, so offDx is 84.
        const std::uint32_t offString = 76;
        const std::uint32_t offDx = offString + (n * 2 + 3) / 4 * 4;
        TByteWriter w;
        w.I32(0);
        w.I32(0);
        w.I32(-1);
        w.I32(-1); // bounds: not computed
        w.U32(1);  // GM_COMPATIBLE
        w.U32(0);
        w.U32(0); // scales
        w.I32(C32(o.x()));
        w.I32(C32(o.y()));
        w.U32(n);
        w.U32(offString);
        w.U32(0);
        w.I32(0);
        w.I32(0);
        w.I32(-1);
        w.I32(-1);
        w.U32(run.advances.empty() ? 0 : offDx);
        for (QChar c : text)
            w.U16(c.unicode());
        w.Pad(4);
        // Advances are in text space and need the same scale as the font. The array must have n
        // entries, so missing ones go out as 0.
        if (!run.advances.empty())
            for (std::uint32_t i = 0; i < n; ++i)
                w.I32(C32(i < run.advances.size() ? run.advances[i] * scale : 0));
        RecBytes(emr::EXTTEXTOUTW, w.bytes);
        Rec(emr::SELECTOBJECT, {emr::KStockBase + 13}); // SYSTEM_FONT, so the slot can go
        Rec(emr::DELETEOBJECT, {KSlot});
    }

    void DrawImage(const QRectF& target, const QTransform& transform, const QImage& image,
                   const QRectF& source) override
    {
        const std::optional<TImagePart> part = ImagePart(target, transform, image, source);
        if (!part)
            return;
        const QRect& src = part->source;
        const QRectF& dest = part->dest;
        // The reference points into the cache and holds until the next Get. The size of body_ goes
        // along so that a bitmap too large is refused before it is encoded.
        const TPackedDib& dib = dibs_.Get(image, src, body_.bytes.size());
        const QRectF bounds = dest.normalized();
        TByteWriter w;
        w.I32(C32(bounds.left()));
        w.I32(C32(bounds.top()));
        w.I32(C32(bounds.right()));
        w.I32(C32(bounds.bottom()));
        // dest keeps its sign here and in the size below, since a negative width or height mirrors
        // the picture; only the bounds are normalized.
        w.I32(C32(dest.left()));
        w.I32(C32(dest.top()));
        // The source starts at 0, 0 because the DIB holds only the part being drawn.
        w.I32(0);
        w.I32(0);
        w.I32(src.width());
        w.I32(src.height());
        // 8 bytes of type and size and 72 of fields make 80. A header with colour table of 1064
        // bytes would put the bits at 1144.
        w.U32(80);
        w.U32(dib.headerBytes);
        w.U32(80 + dib.headerBytes);
        w.U32(static_cast<std::uint32_t>(dib.bytes.size()) - dib.headerBytes);
        w.U32(0);          // DIB_RGB_COLORS
        w.U32(0x00CC0020); // SRCCOPY
        w.I32(C32(dest.width()));
        w.I32(C32(dest.height()));
        w.bytes.append(dib.bytes);
        RecBytes(emr::STRETCHDIBITS, w.bytes);
    }

private:
    // Writes the layout shared by POLYPOLYGON and POLYPOLYLINE: bounds, number of polygons, total
    // of points, the count of each polygon, then all points. The total must equal the sum of the
    // counts.
    void PolyPoly(std::uint32_t type, const QList<QPolygonF>& polys)
    {
        TByteWriter w;
        QRectF b;
        std::uint32_t total = 0;
        for (const QPolygonF& p : polys) {
            b = b.united(p.boundingRect());
            total += static_cast<std::uint32_t>(p.size());
        }
        w.I32(C32(b.left()));
        w.I32(C32(b.top()));
        w.I32(C32(b.right()));
        w.I32(C32(b.bottom()));
        w.U32(static_cast<std::uint32_t>(polys.size()));
        w.U32(total);
        for (const QPolygonF& p : polys)
            w.U32(static_cast<std::uint32_t>(p.size()));
        for (const QPolygonF& p : polys)
            for (const QPointF& pt : p) {
                w.I32(C32(pt.x()));
                w.I32(C32(pt.y()));
            }
        RecBytes(type, w.bytes);
    }

    void Rec(std::uint32_t type, std::initializer_list<std::uint32_t> params)
    {
        TByteWriter w;
        for (std::uint32_t p : params)
            w.U32(p);
        RecBytes(type, w.bytes);
    }

    // Each record goes through here. Its size counts type, size and the padding: 5 bytes of
    // parameters give 8 + 8 = 16. Since body_ is a multiple of four before each call, padding it
    // pads the record.
    void RecBytes(std::uint32_t type, const QByteArray& params)
    {
        // 12 covers the 8 bytes of type and size and up to 3 of padding. The test comes before the
        // first write, so body_ never ends in half a record.
        if (body_.bytes.size() + params.size() + 12 > KMaxConvertedBytes)
            throw ETooLargeToConvert();
        body_.U32(type);
        body_.U32(static_cast<std::uint32_t>(8 + (params.size() + 3) / 4 * 4));
        body_.bytes.append(params);
        body_.Pad(4);
        ++records_;
    }

    TByteWriter body_;
    int width_, height_;
    std::uint32_t records_ = 0;
    TDibCache dibs_{32};
};

} // namespace

QByteArray WmfToEmf(const TWmfDocument& wmf)
{
    const QRect& b = wmf.header.bbox;
    // Units per inch; at least 1, as it is a divisor.
    const qint64 inch = std::max(wmf.header.inch, 1);
    // An inch is 2540 units of 0.01 mm, so a box 720 wide at 1440 units per inch gives 1270. The
    // product needs 64 bits; the clamp keeps an empty box at 1 and a huge one within int.
    const qint64 w =
        std::clamp<qint64>(std::abs(static_cast<qint64>(b.width())) * 2540 / inch, 1, 1 << 24);
    const qint64 h =
        std::clamp<qint64>(std::abs(static_cast<qint64>(b.height())) * 2540 / inch, 1, 1 << 24);
    TEmfRecorder rec(static_cast<int>(w), static_cast<int>(h));
    // When the player stops early the records so far are dropped, and the caller gets the
    // exception instead of part of a picture.
    if (!PlayWmf(wmf, rec, QRectF(0, 0, static_cast<qreal>(w), static_cast<qreal>(h))))
        throw ETooLargeToConvert();
    return rec.Finish();
}

} // namespace snap::metafile
