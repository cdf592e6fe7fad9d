/*
 * Turns raw record bytes into the Qt objects the record decoders draw with: images, strings,
 * source rectangles and region paths. A bitmap passes HeaderFits for its size, then Cached, which
 * pays for the decoding from the player's budget, and DrawDib hands the result to the player's
 * Image. Data that does not fit its block gives a null image, an empty string or an empty path, so
 * a caller can carry on with the next record.
 */
#include "formats/metafile/PlayerSupport.h"

#include <algorithm>

#include "formats/dib/Dib.h"
#include "formats/metafile/MetafilePlayer.h"
#include "formats/metafile/PlayerLimits.h"
#include "toolkit/core/Exceptions.h"
#include "toolkit/core/Log.h"

namespace snap::metafile {

namespace {

// A metafile record never needs a bitmap larger than this to draw.
constexpr qint64 KMaxRecordPixels = qint64(1) << 24;

// Looks at the size fields only, before any pixel is paid for. The outputs may be written even
// when the answer is false, so they count only on true.
bool HeaderFits(const TByteReader& h, bool* bottomUp, qint64* pixels)
{
    const std::uint32_t size = h.U32(0);
    qint64 w = 0, ht = 0;
    if (size == 12) {
        w = h.U16(4);
        ht = h.U16(6);
    } else if (size >= 40) {
        w = h.I32(4);
        ht = h.I32(8);
    } else {
        return false;
    }
    if (bottomUp)
        *bottomUp = ht > 0;
    // The sides are 64-bit, so neither the absolute value of the lowest 32-bit height nor the
    // product (at most 2^62) overflows.
    w = std::abs(w);
    ht = std::abs(ht);
    *pixels = w * ht;
    return !h.Failed() && w > 0 && ht > 0 && w * ht <= KMaxRecordPixels;
}

// Wraps the reader's bytes without copying them: the memory behind r must outlive the result and
// whatever keeps it, the cache key included.
QByteArray View(const TByteReader& r)
{
    return QByteArray::fromRawData(reinterpret_cast<const char*>(r.Data()),
                                   static_cast<qsizetype>(r.Size()));
}

// The decoded bitmap, from the player's cache when the record repeats the one before; a null
// image when it is refused or the budget has no room for decoding it.
template <typename TDecode>
QImage Cached(TGdiPlayer& p, const TByteReader& header, const TByteReader& bits, qint64 pixels,
              TDecode decode)
{
    TGdiPlayer::TDibCache& c = p.dibCache;
    const QByteArray h = View(header), b = View(bits);
    if (!c.image.isNull() && c.header == h && c.bits == b)
        return c.image;
    // Paid before decoding, so an exhausted budget stops the work itself. A cache hit above costs
    // nothing here.
    if (!p.Charge(static_cast<std::uint64_t>(pixels) * KDecodeCost))
        return {};
    QImage image;
    try {
        image = decode();
    } catch (const Exception& e) {
        qCWarning(lcFormats, "a bitmap inside the metafile did not decode: %s", e.what());
        return {};
    }
    // The key changes only after a successful decode; a failed bitmap leaves the earlier entry
    // usable.
    c.header = h;
    c.bits = b;
    c.image = image;
    return image;
}

} // namespace

QImage DecodeRecordDib(TGdiPlayer& p, const TByteReader& header, const TByteReader& bits,
                       bool* bottomUp)
{
    qint64 pixels = 0;
    if (header.Size() < 12 || !HeaderFits(header, bottomUp, &pixels))
        return {};
    return Cached(p, header, bits, pixels, [&] {
        return DecodeDib(header.Data(), static_cast<qsizetype>(header.Size()), bits.Data(),
                         static_cast<qsizetype>(bits.Size()))
            .image;
    });
}

QImage DecodePackedDib(TGdiPlayer& p, const TByteReader& block, bool* bottomUp)
{
    qint64 pixels = 0;
    if (block.Size() < 12 || !HeaderFits(block, bottomUp, &pixels))
        return {};
    // The whole block is the header half of the cache key and the bits half stays empty.
    return Cached(p, block, TByteReader(), pixels, [&] {
        return DecodeDib(block.Data(), static_cast<qsizetype>(block.Size())).image;
    });
}

QString Utf16At(const TByteReader& r, std::size_t off, std::size_t n)
{
    QString s;
    if (!r.Has(off, n * 2))
        return s;
    s.reserve(static_cast<qsizetype>(n));
    for (std::size_t i = 0; i < n; ++i)
        s.append(QChar(r.U16(off + 2 * i)));
    return s;
}

QString Latin1At(const TByteReader& r, std::size_t off, std::size_t n)
{
    if (!r.Has(off, n))
        return {};
    return QString::fromLatin1(reinterpret_cast<const char*>(r.Data() + off),
                               static_cast<qsizetype>(n));
}

QRectF SourceRect(const QImage& img, bool bottomUp, double x, double y, double w, double h)
{
    // Bottom-up sources count y from the lowest row: with 100 rows, y = 10 and h = 30 start at
    // image row 60.
    if (bottomUp)
        y = img.height() - y - h;
    return QRectF(x, y, w, h);
}

void DrawDib(TGdiPlayer& p, QImage img, QRectF dest, QRectF src, std::uint32_t rop)
{
    if (img.isNull())
        return;
    if (dest.width() < 0 || dest.height() < 0) {
        img = img.mirrored(dest.width() < 0, dest.height() < 0);
        // The source moves with the mirrored pixels: in an image 100 wide, a span from 10 to 40
        // becomes 60 to 90.
        src = QRectF(dest.width() < 0 ? img.width() - src.right() : src.left(),
                     dest.height() < 0 ? img.height() - src.bottom() : src.top(), src.width(),
                     src.height());
        dest = dest.normalized();
    }
    p.Image(dest, img, src, rop);
}

QPainterPath RegionPath(const TByteReader& r, std::size_t off, std::uint32_t cb)
{
    QPainterPath p;
    if (cb < 32 || !r.Has(off, cb))
        return p;
    // The stated count is held to what the block has room for after its 32-byte header: cb = 64
    // allows two rectangles.
    const std::uint32_t n = std::min<std::uint32_t>(r.U32(off + 8), (cb - 32) / 16);
    p.setFillRule(Qt::WindingFill);
    // Within 2^29 either way, the differences below stay in int range.
    auto clamp = [](std::int32_t v) { return std::clamp<std::int32_t>(v, -(1 << 29), 1 << 29); };
    for (std::uint32_t i = 0; i < n && i < 65536; ++i) {
        const std::size_t at = off + 32 + 16 * static_cast<std::size_t>(i);
        const int l = clamp(r.I32(at)), t = clamp(r.I32(at + 4));
        const int rr = clamp(r.I32(at + 8)), b = clamp(r.I32(at + 12));
        if (rr > l && b > t)
            p.addRect(QRectF(l, t, rr - l, b - t));
    }
    return p;
}

} // namespace snap::metafile
