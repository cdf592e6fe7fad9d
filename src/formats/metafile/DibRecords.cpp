/*
 * Turns QImages into packed DIBs, that is a header, a palette if there is one, then the pixel rows
 * from the bottom up. CompactDib keeps indexed images at 8 bits, run-length coded when that is
 * smaller, and hands the rest to PackedDib. ImagePart works out which pixels are used and where
 * they land. TDibCache keeps the latest conversion, and checks CompactDibBound before it makes a
 * new one.
 */
#include "formats/metafile/DibRecords.h"

#include "formats/metafile/ByteWriter.h"
#include "formats/metafile/MetafileData.h"

#include <algorithm>
#include <cstring>

namespace snap::metafile {

namespace {

// The height is written positive, which in a DIB means bottom-up rows, so callers must supply them
// in that order.
void InfoHeader(TByteWriter& w, int width, int height, int bits, std::uint32_t compression,
                qint64 imageBytes, int colours)
{
    w.U32(40);
    w.I32(width);
    w.I32(height);
    w.U16(1);
    w.U16(static_cast<std::uint16_t>(bits));
    w.U32(compression);
    w.U32(static_cast<std::uint32_t>(imageBytes));
    w.I32(3780);
    w.I32(3780); // 96 dpi
    w.U32(static_cast<std::uint32_t>(colours));
    w.U32(0);
}

// One row of BI_RLE8: runs of equal indices, and absolute runs for the rest.
void Rle8Row(TByteWriter& w, const uchar* s, int width)
{
    // Indices 5 5 5 5 1 2 3 become 04 05 (a run of four), then 00 03 01 02 03 00 (three literals
    // and a pad byte).
    int x = 0;
    while (x < width) {
        int run = 1;
        while (x + run < width && run < 255 && s[x + run] == s[x])
            ++run;
        // With fewer than three pixels left an absolute run is impossible, so even a single pixel
        // is written as a run.
        if (run >= 3 || width - x < 3) {
            w.U8(static_cast<std::uint8_t>(run));
            w.U8(s[x]);
            x += run;
            continue;
        }
        // Collects literals until three equal indices begin, which are cheaper as a run. At least
        // one is taken, since a run of three here was handled above, so the outer loop advances.
        int len = 0;
        while (
            x + len < width && len < 255 &&
            !(x + len + 2 < width && s[x + len] == s[x + len + 1] && s[x + len] == s[x + len + 2]))
            ++len;
        // After a zero byte, the counts 0, 1 and 2 are escape codes, so one or two literals go out
        // as runs of one.
        if (len < 3) {
            for (int i = 0; i < len; ++i) {
                w.U8(1);
                w.U8(s[x + i]);
            }
        } else {
            w.U8(0);
            w.U8(static_cast<std::uint8_t>(len));
            for (int i = 0; i < len; ++i)
                w.U8(s[x + i]);
            // Absolute runs must end on a 16-bit boundary.
            if (len & 1)
                w.U8(0);
        }
        x += len;
    }
}

} // namespace

// Uncompressed, at 24 bits when asked for and 32 for any other value. 24-bit rows are padded to
// four bytes: 5 pixels take 15 bytes, stored as 16.
QByteArray PackedDib(const QImage& source, int trueColourBits)
{
    const bool rgb24 = trueColourBits == 24;
    const QImage img = source.convertToFormat(rgb24 ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    const qint64 stride = rgb24 ? (qint64(img.width()) * 3 + 3) / 4 * 4 : qint64(img.width()) * 4;
    TByteWriter w;
    InfoHeader(w, img.width(), img.height(), rgb24 ? 24 : 32, 0, stride * img.height(), 0);
    for (int y = img.height() - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        if (!rgb24) {
            // An ARGB value written low byte first comes out as blue, green, red, alpha, the order
            // a DIB uses.
            for (int x = 0; x < img.width(); ++x)
                w.U32(line[x]);
            continue;
        }
        for (int x = 0; x < img.width(); ++x) {
            w.U8(static_cast<std::uint8_t>(qBlue(line[x])));
            w.U8(static_cast<std::uint8_t>(qGreen(line[x])));
            w.U8(static_cast<std::uint8_t>(qRed(line[x])));
        }
        for (qint64 p = qint64(img.width()) * 3; p < stride; ++p)
            w.U8(0);
    }
    return w.bytes;
}

// Estimates the size without converting. Indexed images count a full palette and uncompressed
// rows: 100x10 gives 40 + 1024 + 1000 = 2064 bytes.
qint64 CompactDibBound(const QImage& img, int trueColourBits)
{
    const qint64 w = img.width(), h = img.height();
    if (img.format() == QImage::Format_Indexed8)
        return 40 + 4 * 256 + (w + 3) / 4 * 4 * h;
    return 40 + (w * trueColourBits / 8 + 3) / 4 * 4 * h;
}

TPackedDib CompactDib(const QImage& img, int trueColourBits)
{
    TPackedDib out;
    if (img.format() != QImage::Format_Indexed8 || img.colorTable().isEmpty()) {
        out.bytes = PackedDib(img, trueColourBits);
        return out;
    }
    const int width = img.width(), height = img.height();
    const QList<QRgb> table = img.colorTable();
    const int colours = static_cast<int>(std::min<qsizetype>(table.size(), 256));
    TByteWriter bits;
    for (int y = height - 1; y >= 0; --y) {
        Rle8Row(bits, img.constScanLine(y), width);
        // The last row needs no end of line, as the end of bitmap follows it.
        if (y > 0) {
            bits.U8(0);
            bits.U8(0); // end of line
        }
    }
    bits.U8(0);
    bits.U8(1); // end of bitmap
    const qint64 stride = (qint64(width) + 3) / 4 * 4;
    const bool rle = bits.bytes.size() < stride * height;
    if (!rle) {
        // Zero-filled, so the padding after each row is already in place when the rows are copied
        // in reverse order.
        bits.bytes = QByteArray(static_cast<qsizetype>(stride * height), '\0');
        for (int y = 0; y < height; ++y)
            std::memcpy(bits.bytes.data() + stride * (height - 1 - y), img.constScanLine(y),
                        static_cast<std::size_t>(width));
    }
    TByteWriter w;
    InfoHeader(w, width, height, 8, rle ? 1 : 0, bits.bytes.size(), colours); // BI_RLE8, BI_RGB
    for (int i = 0; i < colours; ++i) {
        w.U8(static_cast<std::uint8_t>(qBlue(table[i])));
        w.U8(static_cast<std::uint8_t>(qGreen(table[i])));
        w.U8(static_cast<std::uint8_t>(qRed(table[i])));
        w.U8(0);
    }
    // Offset of the pixel data: 40 bytes plus 4 per colour, so 104 for 16 colours.
    out.headerBytes = static_cast<std::uint32_t>(w.bytes.size());
    w.bytes.append(bits.bytes);
    out.bytes = std::move(w.bytes);
    return out;
}

std::optional<TImagePart> ImagePart(const QRectF& target, const QTransform& transform,
                                    const QImage& image, const QRectF& source)
{
    // Widened to whole pixels, then clipped to the image; nothing is returned if no pixel remains.
    const QRect src = source.toAlignedRect().intersected(image.rect());
    if (src.isEmpty())
        return std::nullopt;
    // A mapping that flips keeps the flip, as negative extents (which mirror the bitmap, as GDI
    // draws them); a turned one has only its bounding box.
    if (transform.type() <= QTransform::TxScale)
        return TImagePart{
            src, QRectF(transform.map(target.topLeft()), transform.map(target.bottomRight()))};
    return TImagePart{src, transform.mapRect(target)};
}

// The returned reference is to the cached member, so a later call for another image or part
// overwrites it.
const TPackedDib& TDibCache::Get(const QImage& image, const QRect& source, qsizetype recorded)
{
    if (image.cacheKey() != key_ || source != source_) {
        const QImage part = source == image.rect() ? image : image.copy(source);
        // Checked before converting, so an oversized image costs no conversion, and the throw
        // leaves the cached entry and its key matching.
        if (recorded + CompactDibBound(part, bits_) > KMaxConvertedBytes)
            throw ETooLargeToConvert();
        dib_ = CompactDib(part, bits_);
        key_ = image.cacheKey();
        source_ = source;
    }
    return dib_;
}

} // namespace snap::metafile
