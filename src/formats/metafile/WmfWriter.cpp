/*
 * Converts an EMF to a WMF by playing it into a recording device, which turns each drawing call
 * into 16-bit GDI records. EmfToWmf picks the picture's size and units, the recorder's constructor
 * writes the opening state, PlayEmf drives the drawing methods, and Finish puts the headers in
 * front. Finish comes last because the headers hold the total size and the largest record, known
 * only when the body is complete. The records share one body and pass through RecBytes, which
 * bounds its size. A picture that does not fit ends in ETooLargeToConvert rather than a shortened
 * file.
 */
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

// Rounds to a 16-bit coordinate. Clamping comes before the cast, so a value out of range sticks to
// the edge instead of wrapping to the other side: 40000 gives 32767. NaN and infinities give 0, as
// lround has no defined result for them.
std::int16_t C16(qreal v)
{
    if (!std::isfinite(v))
        return 0;
    return static_cast<std::int16_t>(std::lround(std::clamp<qreal>(v, -32768, 32767)));
}

// Records a placeable WMF. Slots 0 and 1 hold a null pen and a null brush that stay selected
// between primitives; slot 2 is the primitive's own pen, brush or font.
class TWmfRecorder : public TDrawDevice {
public:
    TWmfRecorder(int width, int height) : width_(width), height_(height)
    {
        Rec(wmf::SETMAPMODE, {gdi::MM_ANISOTROPIC});
        Rec(wmf::SETWINDOWORG, {0, 0});
        // WMF stores parameters in the reverse order of the GDI call, so height comes before width
        // here, y before x in text and bottom before left in the clip.
        Rec(wmf::SETWINDOWEXT,
            {static_cast<std::uint16_t>(height), static_cast<std::uint16_t>(width)});
        Rec(wmf::SETBKMODE, {gdi::TRANSPARENT});
        // A new object takes the lowest free slot at playback, so the order of these two creations
        // makes the pen 0 and the brush 1. Each primitive must delete its own object again, or the
        // next one would not land in slot 2.
        Rec(wmf::CREATEPENINDIRECT, {5, 0, 0, 0, 0});
        Rec(wmf::CREATEBRUSHINDIRECT, {1, 0, 0, 0});
        Rec(wmf::SELECTOBJECT, {0});
        Rec(wmf::SELECTOBJECT, {1});
    }

    // Call once, after all drawing: it closes the body with the end record and returns the whole
    // file.
    QByteArray Finish(int inch)
    {
        Rec(wmf::EOF_, {});
        TByteWriter out;
        out.U32(KPlaceableKey);
        out.U16(0);
        out.I16(0);
        out.I16(0);
        out.I16(static_cast<std::int16_t>(width_));
        out.I16(static_cast<std::int16_t>(height_));
        out.U16(static_cast<std::uint16_t>(inch));
        out.U32(0);
        // The checksum is the XOR of the ten 16-bit words written so far, low byte first, so it
        // must be taken before anything else is appended.
        std::uint16_t sum = 0;
        for (int i = 0; i < 10; ++i)
            sum ^=
                static_cast<std::uint16_t>(static_cast<unsigned char>(out.bytes[2 * i]) |
                                           (static_cast<unsigned char>(out.bytes[2 * i + 1]) << 8));
        out.U16(sum);
        out.U16(1);
        out.U16(9);
        out.U16(0x0300);
        // Sizes are in 16-bit words and leave out the placeable header: a body of 100 bytes and
        // the 18-byte standard header give 59.
        out.U32(static_cast<std::uint32_t>((body_.bytes.size() + 18) / 2));
        // The object table needs room for slots 0 to 2, so a primitive that held a further object
        // would have to raise this.
        out.U16(3);
        out.U32(maxRecordWords_);
        out.U16(0);
        out.bytes.append(body_.bytes);
        return out.bytes;
    }

    // Each clip replaces the one before. INTERSECTCLIPRECT can only narrow, so the state saved
    // before the old clip is restored first; at most one saved state is open at a time.
    void SetClip(const QPainterPath* clip) override
    {
        if (clipSaved_)
            Rec(wmf::RESTOREDC, {static_cast<std::uint16_t>(-1)});
        clipSaved_ = clip != nullptr;
        if (!clip)
            return;
        Rec(wmf::SAVEDC, {});
        // The record takes a rectangle, so a clip of any other shape is widened to its bounds.
        const QRectF b = clip->boundingRect();
        Rec(wmf::INTERSECTCLIPRECT,
            {U(C16(b.bottom())), U(C16(b.right())), U(C16(b.top())), U(C16(b.left()))});
    }

    void SetRop(TRop rop) override { Rec(wmf::SETROP2, {Rop2Of(rop)}); }

    void FillPath(const QPainterPath& path, const QBrush& brush) override
    {
        if (brush.style() == Qt::NoBrush)
            return;
        const QList<QPolygonF> polys = path.toSubpathPolygons();
        if (polys.isEmpty())
            return;
        // A filled outline cannot be split across records without changing what is filled.
        if (polys.size() > 0xFFFF)
            throw ETooLargeToConvert();
        // Checked before any record is written: a point count is a signed 16-bit field, and the
        // polygon count an unsigned one.
        for (const QPolygonF& poly : polys)
            if (poly.size() > KMaxPoints)
                throw ETooLargeToConvert();
        if (brush.style() == Qt::TexturePattern && !brush.textureImage().isNull()) {
            TByteWriter dib;
            dib.U16(5); // BS_DIBPATTERNPT
            dib.U16(0); // DIB_RGB_COLORS
            dib.bytes.append(PackedDib(brush.textureImage(), 24));
            RecBytes(wmf::DIBCREATEPATTERNBRUSH, dib.bytes);
        } else {
            // Styles without a hatch code, gradients among them, become a solid brush of the
            // brush's colour.
            const int hatch = HatchOf(brush.style());
            const std::uint32_t c = ColorRefOf(brush.color());
            Rec(wmf::CREATEBRUSHINDIRECT,
                {static_cast<std::uint16_t>(hatch >= 0 ? 2 : 0), static_cast<std::uint16_t>(c),
                 static_cast<std::uint16_t>(c >> 16),
                 static_cast<std::uint16_t>(std::max(hatch, 0))});
        }
        Rec(wmf::SELECTOBJECT, {2});
        Rec(wmf::SETPOLYFILLMODE,
            {static_cast<std::uint16_t>(path.fillRule() == Qt::WindingFill ? 2 : 1)});
        TByteWriter w;
        // Subpaths go into one record so that the fill rule works across them and holes stay open.
        // POLYPOLYGON wants all the counts first and then all the points, hence the countless
        // Points calls.
        if (polys.size() == 1) {
            Points(w, polys[0], false);
            RecBytes(wmf::POLYGON, w.bytes);
        } else {
            w.U16(static_cast<std::uint16_t>(std::min<qsizetype>(polys.size(), 0xFFFF)));
            for (qsizetype i = 0; i < polys.size() && i < 0xFFFF; ++i)
                w.U16(static_cast<std::uint16_t>(std::min<qsizetype>(polys[i].size(), 0x7FFF)));
            for (qsizetype i = 0; i < polys.size() && i < 0xFFFF; ++i)
                Points(w, polys[i], true);
            RecBytes(wmf::POLYPOLYGON, w.bytes);
        }
        // The null brush is selected again before the delete, so that the object is out of use
        // when its slot is freed.
        Rec(wmf::SELECTOBJECT, {1});
        Rec(wmf::DELETEOBJECT, {2});
    }

    void StrokePath(const QPainterPath& path, const QPen& pen) override
    {
        const QList<QPolygonF> polys = path.toSubpathPolygons();
        if (polys.isEmpty())
            return;
        const std::uint16_t style = PenStyleOf(pen.style());
        const std::uint32_t c = ColorRefOf(pen.color());
        // Widths are rounded to whole units: 2.6 becomes 3 and 0.4 becomes 0, which GDI draws one
        // pixel wide.
        const std::uint16_t width = static_cast<std::uint16_t>(C16(pen.widthF()));
        Rec(wmf::CREATEPENINDIRECT,
            {style, width, 0, static_cast<std::uint16_t>(c), static_cast<std::uint16_t>(c >> 16)});
        Rec(wmf::SELECTOBJECT, {2});
        // A record holds at most KMaxPoints; longer lines go on in the next one from the same
        // point, so none is lost.
        for (const QPolygonF& poly : polys) {
            // Steps by one less than the limit, so that neighbouring records share a point. 40000
            // points give one record of points 0 to 32766 and one of 32766 to 39999. The test for
            // 0 lets a single point through, and the other stops before a record that would hold
            // just the shared point.
            for (qsizetype at = 0; at == 0 || at + 1 < poly.size(); at += KMaxPoints - 1) {
                TByteWriter w;
                Points(w, poly.mid(at, KMaxPoints), false);
                RecBytes(wmf::POLYLINE, w.bytes);
            }
        }
        Rec(wmf::SELECTOBJECT, {0});
        Rec(wmf::DELETEOBJECT, {2});
    }

    void DrawText(const TTextRun& run) override
    {
        const QTransform& t = run.transform;
        // The square root of the area factor stands for the scale in both directions: a font of 12
        // pixels under a doubling transform has determinant 4, scale 2 and height 24.
        const qreal scale = std::sqrt(std::abs(t.determinant()));
        const int height =
            std::clamp(static_cast<int>(std::lround(run.font.pixelSize() * scale)), 1, 32767);
        const int esc = EscapementOf(t);
        TByteWriter f;
        // A negative height asks for the character height; a positive one would mean the cell
        // height, with internal leading.
        f.I16(static_cast<std::int16_t>(-height));
        f.I16(0);
        f.I16(static_cast<std::int16_t>(esc));
        f.I16(static_cast<std::int16_t>(esc));
        f.I16(static_cast<std::int16_t>(run.font.weight() >= QFont::Bold ? 700 : 400));
        f.U8(run.font.italic());
        f.U8(run.font.underline());
        f.U8(run.font.strikeOut());
        f.U8(1); // DEFAULT_CHARSET
        f.U8(0);
        f.U8(0);
        f.U8(0);
        f.U8(0);
        // The face name field holds 32 bytes with its closing zero, hence at most 31 characters.
        const QByteArray face = run.font.family().toLatin1().left(31);
        f.bytes.append(face);
        f.U8(0);
        f.Pad(2);
        RecBytes(wmf::CREATEFONTINDIRECT, f.bytes);
        Rec(wmf::SELECTOBJECT, {2});
        const std::uint32_t c = ColorRefOf(run.color);
        Rec(wmf::SETTEXTCOLOR,
            {static_cast<std::uint16_t>(c), static_cast<std::uint16_t>(c >> 16)});
        Rec(wmf::SETTEXTALIGN, {gdi::TA_BASELINE});
        // The run starts at run.x on its own baseline, y 0. TA_BASELINE makes playback read the
        // mapped point the same way.
        const QPointF o = t.map(QPointF(run.x, 0));
        const QByteArray text = run.text.left(0x7FFF).toLatin1();
        TByteWriter w;
        w.I16(C16(o.y()));
        w.I16(C16(o.x()));
        w.I16(static_cast<std::int16_t>(text.size()));
        w.U16(0);
        w.bytes.append(text);
        // The advances must start on a word boundary, so text of odd length gets a filler byte
        // that its count leaves out.
        w.Pad(2);
        // Advances are scaled like the font height, one for each byte of text; characters beyond
        // the end of the list get 0.
        if (!run.advances.empty()) {
            for (qsizetype i = 0; i < text.size(); ++i)
                w.I16(C16(i < static_cast<qsizetype>(run.advances.size())
                              ? run.advances[static_cast<std::size_t>(i)] * scale
                              : 0));
        }
        RecBytes(wmf::EXTTEXTOUT, w.bytes);
        Rec(wmf::SELECTOBJECT, {1}); // a brush, so the font slot can go
        Rec(wmf::DELETEOBJECT, {2});
    }

    void DrawImage(const QRectF& target, const QTransform& transform, const QImage& image,
                   const QRectF& source) override
    {
        const std::optional<TImagePart> part = ImagePart(target, transform, image, source);
        if (!part)
            return;
        const QRect& src = part->source;
        const QRectF& dest = part->dest;
        const QByteArray& dib = dibs_.Get(image, src, body_.bytes.size()).bytes;
        TByteWriter w;
        w.U32(0x00CC0020);
        w.U16(0); // DIB_RGB_COLORS
        // The bitmap is fetched for the source part alone, so its extent is the part's and its
        // origin is 0, 0.
        w.I16(static_cast<std::int16_t>(src.height()));
        w.I16(static_cast<std::int16_t>(src.width()));
        w.I16(0);
        w.I16(0);
        w.I16(C16(dest.height()));
        w.I16(C16(dest.width()));
        w.I16(C16(dest.top()));
        w.I16(C16(dest.left()));
        w.bytes.append(dib);
        w.Pad(2);
        RecBytes(wmf::STRETCHDIB, w.bytes);
    }

private:
    static constexpr qsizetype KMaxPoints = 0x7FFF;

    static std::uint16_t U(std::int16_t v) { return static_cast<std::uint16_t>(v); }

    static void Points(TByteWriter& w, const QPolygonF& poly, bool countless)
    {
        const qsizetype n = std::min<qsizetype>(poly.size(), 0x7FFF);
        if (!countless)
            w.I16(static_cast<std::int16_t>(n));
        for (qsizetype i = 0; i < n; ++i) {
            w.I16(C16(poly[i].x()));
            w.I16(C16(poly[i].y()));
        }
    }

    void Rec(std::uint16_t f, std::initializer_list<std::uint16_t> params)
    {
        TByteWriter w;
        for (std::uint16_t p : params)
            w.U16(p);
        RecBytes(f, w.bytes);
    }

    // Appends one record: its size in words, the function code and the parameters, padded to a
    // whole word. Five parameter bytes give 3 + 3 = 6 words, 12 bytes in all. The limit is tested
    // before anything is written, with room for the 6-byte head and the padding.
    void RecBytes(std::uint16_t f, const QByteArray& params)
    {
        if (body_.bytes.size() + params.size() + 8 > KMaxConvertedBytes)
            throw ETooLargeToConvert();
        const std::uint32_t words = static_cast<std::uint32_t>(3 + (params.size() + 1) / 2);
        body_.U32(words);
        body_.U16(f);
        body_.bytes.append(params);
        body_.Pad(2);
        maxRecordWords_ = std::max(maxRecordWords_, words);
    }

    TByteWriter body_;
    int width_, height_;
    std::uint32_t maxRecordWords_ = 0;
    bool clipSaved_ = false;
    TDibCache dibs_{24};
};

} // namespace

QByteArray EmfToWmf(const TEmfDocument& emf)
{
    // Units of 0.01 mm while they fit 16 bits, coarser for larger pictures.
    const QRect& fr = emf.header.frame;
    // Taken in 64 bits, since the difference of two int edges can overflow an int.
    qint64 w = std::abs(static_cast<qint64>(fr.right()) - fr.left());
    qint64 h = std::abs(static_cast<qint64>(fr.bottom()) - fr.top());
    // Rounded up, so that the longer side ends at 32000 or less. A frame of 50000 by 10000 gives k
    // 2, a picture of 25000 by 5000 and 1270 units to the inch instead of 2540, which keeps the
    // physical size.
    const qint64 k = std::max<qint64>(1, (std::max(w, h) + 31999) / 32000);
    w = std::max<qint64>(w / k, 1);
    h = std::max<qint64>(h / k, 1);
    const int inch = static_cast<int>(std::max<qint64>(1, (2540 + k / 2) / k));
    TWmfRecorder rec(static_cast<int>(w), static_cast<int>(h));
    // A playing that reports failure is given up, so no partly drawn picture is returned.
    if (!PlayEmf(emf, rec, QRectF(0, 0, static_cast<qreal>(w), static_cast<qreal>(h))))
        throw ETooLargeToConvert();
    return rec.Finish(inch);
}

} // namespace snap::metafile
