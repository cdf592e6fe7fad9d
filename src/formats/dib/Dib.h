#pragma once

// Device-independent bitmaps: the header + colour masks + palette + pixel bits found after a BMP
// file header, in icon entries and in metafile records. One strict decoder for all of them.

#include <QImage>
#include <QVector>
#include <QtGlobal>
#include <array>

namespace snap {

// Largest picture accepted from any file, clipboard or record: each side at most kDibMaxSide,
// at most kDibMaxPixels in all (512 MiB as 32-bit pixels), checked before anything is allocated.
constexpr int kDibMaxSide = 32768;
constexpr qint64 kDibMaxPixels = qint64(1) << 27;

// Compression values of the header.
enum : quint32 {
    kBiRgb = 0,
    kBiRle8 = 1,
    kBiRle4 = 2,
    kBiBitfields = 3,
    kBiAlphaBitfields = 6,
};

struct TDibOptions {
    // An icon entry: the header's height counts the colour rows and the AND mask rows after
    // them; the mask is applied (transparent where its bit is 1) unless the entry has alpha
    // of its own.
    bool iconEntry = false;
    // Lower cap than kDibMaxPixels for callers that want one (icon entries).
    qint64 maxPixels = kDibMaxPixels;
};

struct TDib {
    // Format_Indexed8 for 1, 4 and 8 bits (colour table padded with black to 2^bitCount
    // entries, so stray indices show black), Format_RGB32 for opaque true colour,
    // Format_ARGB32 when the bitmap carries alpha or an icon mask. The fourth byte of 32-bit
    // pixels is alpha (also for BI_RGB, as writers use it there) unless it is zero throughout,
    // which reads as opaque.
    QImage image;
    int headerSize = 0;
    int bitCount = 0;
    quint32 compression = kBiRgb;
    // The palette entries as the file holds them (may be fewer than 2^bitCount), opaque.
    QVector<QRgb> palette;
    // Red, green, blue, alpha masks of 16- and 32-bit pixels (the implied ones for BI_RGB).
    std::array<quint32, 4> masks{};
};

// A DIB with its bits right after the palette (icon entries, packed clipboard DIBs, metafile
// records with the bits directly after the header). data points at the header's size field.
// Raises EInvalidGraphic("Bitmap image is not valid") for anything truncated, inconsistent,
// unsupported or larger than the caps; never returns a partial picture.
TDib DecodeDib(const uchar* data, qsizetype size, TDibOptions options = {});

// A DIB whose bits lie apart from the header block (BMP files at bfOffBits, metafile records
// with separate offsets for the bitmap info and the bits). header..header+headerSize holds the
// header, its masks and its palette; bits..bits+bitsSize the pixel bits (extra bytes ignored).
TDib DecodeDib(const uchar* header, qsizetype headerSize, const uchar* bits, qsizetype bitsSize,
               TDibOptions options = {});

} // namespace snap
