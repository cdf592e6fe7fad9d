/*
 * Builds metafile records and packed bitmaps as growing little-endian byte strings. TByteWriter
 * appends, apart from two calls that patch bytes already written, and its wider writes go through
 * the byte write, so the output does not depend on the host's byte order. The free functions use
 * it to turn a QImage into a header, a colour table where there is one, and rows stored from the
 * bottom up. CompactDib chooses the form by the picture's format and by which encoding of an
 * indexed picture comes out smaller.
 */
#pragma once

// Little-endian record assembly for the metafile writers.

#include <QByteArray>
#include <QImage>
#include <algorithm>
#include <cstdint>
#include <cstring>

namespace snap::metafile {

class TByteWriter {
public:
    QByteArray bytes;
    void U8(std::uint8_t v) { bytes.append(static_cast<char>(v)); }
    void U16(std::uint16_t v)
    {
        U8(static_cast<std::uint8_t>(v & 0xFF));
        U8(static_cast<std::uint8_t>(v >> 8));
    }
    void I16(std::int16_t v) { U16(static_cast<std::uint16_t>(v)); }
    void U32(std::uint32_t v)
    {
        U16(static_cast<std::uint16_t>(v & 0xFFFF));
        U16(static_cast<std::uint16_t>(v >> 16));
    }
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    // Appends zeros until the whole buffer is a multiple long: from 13 bytes, Pad(4) adds 3 and
    // stops at 16. The length counts from the start of bytes, not from the current record, and
    // multiple must not be 0.
    void Pad(int multiple)
    {
        while (bytes.size() % multiple)
            U8(0);
    }
    // Overwrites two bytes written earlier, so at + 1 must already lie inside bytes; the length
    // does not change. This lets a size field go out as 0 and be filled in once the record is
    // complete.
    void PutU16At(qsizetype at, std::uint16_t v)
    {
        bytes[at] = static_cast<char>(v & 0xFF);
        bytes[at + 1] = static_cast<char>(v >> 8);
    }
    void PutU32At(qsizetype at, std::uint32_t v)
    {
        PutU16At(at, static_cast<std::uint16_t>(v & 0xFFFF));
        PutU16At(at + 2, static_cast<std::uint16_t>(v >> 16));
    }
};

// A BITMAPINFOHEADER followed by 32-bit bottom-up BI_RGB bits.
inline QByteArray PackedDib32(const QImage& source)
{
    // Colours here are not premultiplied by alpha. A QRgb is 0xAARRGGBB, so the little-endian U32
    // below stores blue, green, red, alpha.
    const QImage img = source.convertToFormat(QImage::Format_ARGB32);
    TByteWriter w;
    w.U32(40);
    w.I32(img.width());
    w.I32(img.height());
    w.U16(1);
    w.U16(32);
    w.U32(0);
    w.U32(static_cast<std::uint32_t>(img.width() * img.height() * 4));
    w.I32(3780);
    w.I32(3780);
    w.U32(0);
    w.U32(0);
    for (int y = img.height() - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            w.U32(line[x]);
    }
    return w.bytes;
}

// Same with 24-bit bits, which every WMF reader knows.
inline QByteArray PackedDib24(const QImage& source)
{
    const QImage img = source.convertToFormat(QImage::Format_RGB32);
    TByteWriter w;
    // DIB rows end on a 4-byte boundary: 5 pixels take 15 bytes and are padded to 16.
    const int stride = (img.width() * 3 + 3) / 4 * 4;
    w.U32(40);
    w.I32(img.width());
    w.I32(img.height());
    w.U16(1);
    w.U16(24);
    w.U32(0);
    w.U32(static_cast<std::uint32_t>(stride * img.height()));
    w.I32(3780);
    w.I32(3780);
    w.U32(0);
    w.U32(0);
    for (int y = img.height() - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            w.U8(static_cast<std::uint8_t>(qBlue(line[x])));
            w.U8(static_cast<std::uint8_t>(qGreen(line[x])));
            w.U8(static_cast<std::uint8_t>(qRed(line[x])));
        }
        for (int p = img.width() * 3; p < stride; ++p)
            w.U8(0);
    }
    return w.bytes;
}

// A packed DIB as compact as the picture allows: an indexed picture as 8-bit run-length
// encoded bits (or plain 8-bit ones when those are smaller), anything else as 24- or 32-bit
// (trueColourBits) BI_RGB bits. headerBytes: the BITMAPINFOHEADER and the colour table.
struct TPackedDib {
    QByteArray bytes;
    std::uint32_t headerBytes = 40;
};

// Bytes CompactDib may give at most, before it is made.
inline qint64 CompactDibBound(const QImage& img, int trueColourBits)
{
    const qint64 w = img.width(), h = img.height();
    if (img.format() == QImage::Format_Indexed8)
        return 40 + 4 * 256 + (w + 3) / 4 * 4 * h;
    return 40 + (w * trueColourBits / 8 + 3) / 4 * 4 * h;
}

namespace detail {

// One row of BI_RLE8: runs of equal indices, and absolute runs for the rest.
inline void Rle8Row(TByteWriter& w, const uchar* s, int width)
{
    // Greedy from left to right. The row 1 2 3 3 3 gives 01 01, 01 02, 03 03; the row 7 7 7 7 9
    // gives 04 07, 01 09. Counts stop at 255 because they are stored in one byte.
    int x = 0;
    while (x < width) {
        int run = 1;
        while (x + run < width && run < 255 && s[x + run] == s[x])
            ++run;
        if (run >= 3 || width - x < 3) {
            w.U8(static_cast<std::uint8_t>(run));
            w.U8(s[x]);
            x += run;
            continue;
        }
        // Collects pixels until three equal ones begin, as those are cheaper as a run. The run
        // test above has ruled out three equal pixels at x, so len is at least 1 and the outer
        // loop moves on.
        int len = 0;
        while (
            x + len < width && len < 255 &&
            !(x + len + 2 < width && s[x + len] == s[x + len + 1] && s[x + len] == s[x + len + 2]))
            ++len;
        // After a zero byte, the values 0, 1 and 2 are escape codes (end of line, end of bitmap,
        // delta), so an absolute run needs at least 3 pixels. Shorter stretches go out as runs of
        // one.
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
            // Absolute runs are padded to an even number of bytes; the decoder expects the next
            // code there.
            if (len & 1)
                w.U8(0);
        }
        x += len;
    }
}

} // namespace detail

inline TPackedDib CompactDib(const QImage& img, int trueColourBits)
{
    TPackedDib out;
    if (img.format() != QImage::Format_Indexed8 || img.colorTable().isEmpty()) {
        out.bytes = trueColourBits == 24 ? PackedDib24(img) : PackedDib32(img);
        return out;
    }
    const int width = img.width(), height = img.height();
    const QList<QRgb> table = img.colorTable();
    const int colours = static_cast<int>(std::min<qsizetype>(table.size(), 256));
    TByteWriter bits;
    for (int y = height - 1; y >= 0; --y) {
        detail::Rle8Row(bits, img.constScanLine(y), width);
        if (y > 0) {
            bits.U8(0);
            bits.U8(0); // end of line
        }
    }
    bits.U8(0);
    bits.U8(1); // end of bitmap
    const qint64 stride = (qint64(width) + 3) / 4 * 4;
    // Noisy rows can make the run-length form larger than the plain one, which is then built
    // instead.
    const bool rle = bits.bytes.size() < stride * height;
    if (!rle) {
        bits.bytes = QByteArray(static_cast<qsizetype>(stride * height), '\0');
        for (int y = 0; y < height; ++y)
            std::memcpy(bits.bytes.data() + stride * (height - 1 - y), img.constScanLine(y),
                        static_cast<std::size_t>(width));
    }
    TByteWriter w;
    w.U32(40);
    w.I32(width);
    w.I32(height);
    w.U16(1);
    w.U16(8);
    w.U32(rle ? 1 : 0); // BI_RLE8, BI_RGB
    w.U32(static_cast<std::uint32_t>(bits.bytes.size()));
    w.I32(3780);
    w.I32(3780);
    w.U32(static_cast<std::uint32_t>(colours));
    w.U32(0);
    for (int i = 0; i < colours; ++i) {
        w.U8(static_cast<std::uint8_t>(qBlue(table[i])));
        w.U8(static_cast<std::uint8_t>(qGreen(table[i])));
        w.U8(static_cast<std::uint8_t>(qRed(table[i])));
        w.U8(0);
    }
    // Measured before the bits are appended, so it is also their offset: 16 colours give 40 + 64 =
    // 104.
    out.headerBytes = static_cast<std::uint32_t>(w.bytes.size());
    w.bytes.append(bits.bytes);
    out.bytes = std::move(w.bytes);
    return out;
}

// Red goes in the low byte, the reverse of QRgb: red 0x11, green 0x22, blue 0x33 give 0x00332211.
inline std::uint32_t ColorRefOf(const QColor& c)
{
    return static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
           (static_cast<std::uint32_t>(c.blue()) << 16);
}

} // namespace snap::metafile
