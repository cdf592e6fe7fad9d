/*
 * Turns the bytes of a device-independent bitmap into a QImage plus the header facts that came
 * with it. Both DecodeDib overloads run ParseHeader, which checks the header and reduces its
 * variants to one THeader, then Decode, which takes strides, masks and palette from that THeader
 * without checking them again. Decode unpacks either a run-length stream or plain rows, the latter
 * in bands, and settles alpha before it looks at an icon's mask. Bad input at any stage ends in
 * the exception thrown by Invalid, so a caller gets a full picture or none.
 */
#include "formats/dib/Dib.h"

#include "toolkit/core/Bands.h"
#include "toolkit/core/Exceptions.h"

#include <QtEndian>
#include <bit>
#include <cstring>

namespace snap {

namespace {

[[noreturn]] void Invalid()
{
    throw EInvalidGraphic(QStringLiteral("Bitmap image is not valid"));
}

// These readers accept unaligned addresses but check no bounds; the caller must have compared the
// size first.
quint16 U16(const uchar* p)
{
    return qFromLittleEndian<quint16>(p);
}
quint32 U32(const uchar* p)
{
    return qFromLittleEndian<quint32>(p);
}
qint32 I32(const uchar* p)
{
    return qFromLittleEndian<qint32>(p);
}

// One colour channel of a 16- or 32-bit pixel.
struct TChannel {
    quint32 mask = 0;
    int shift = 0;
    // The count of set bits equals the channel's width only because ParseHeader rejects masks with
    // gaps. 0x07E0 gives shift 5 and bits 6.
    int bits = 0;

    explicit TChannel(quint32 m) : mask(m)
    {
        if (m) {
            shift = std::countr_zero(m);
            bits = std::popcount(m);
        }
    }
    // Widens to 8 bits by repeating the high bits, so full scale stays full scale.
    quint32 Get(quint32 pixel, quint32 absent) const
    {
        // A zero mask means the pixel has no such channel: ConvertRow passes 0 for colours and 255
        // for alpha.
        if (!bits)
            return absent;
        quint32 v = (pixel & mask) >> shift;
        // Wider channels keep their top eight bits: 1023 in ten bits becomes 255.
        if (bits >= 8)
            return v >> (bits - 8);
        // Five bits 10101 become 10101000, then OR with itself shifted by 5 gives 10101101. One
        // bit needs three rounds (s = 1, 2, 4) to fill the byte.
        quint32 r = v << (8 - bits);
        for (int s = bits; s < 8; s *= 2)
            r |= r >> s;
        return r & 0xFF;
    }
};

// True when the set bits form one unbroken run. 0x07E0 shifts down to 0x3F, and 0x3F & 0x40 is 0;
// 0x0A shifts down to 5, and 5 & 6 is 4, so it fails. Zero is answered first, since shifting by
// its 32 trailing zeros would be undefined.
bool Contiguous(quint32 m)
{
    if (!m)
        return true;
    const quint32 shifted = m >> std::countr_zero(m);
    return (shifted & (shifted + 1)) == 0;
}

// The header in one form, whatever its size on disk. After ParseHeader both sides are between 1
// and kDibMaxSide, masks are all zero up to 8 bits per pixel, and the palette is empty above that.
struct THeader {
    int headerSize = 0;
    int width = 0;
    int height = 0; // rows of colour bits, without an icon's mask rows
    bool topDown = false;
    int bitCount = 0;
    quint32 compression = kBiRgb;
    qsizetype afterHeader = 0; // offset of the palette (after the header and any masks)
    // Where the bits begin when they follow the header block; it never exceeds the size given to
    // ParseHeader.
    qsizetype afterPalette = 0;
    std::array<quint32, 4> masks{};
    QVector<QRgb> palette;
};

// With separateBits, size covers just the header, masks and palette; otherwise it runs on through
// the pixel bits. The flag decides how a short palette or missing masks are treated.
THeader ParseHeader(const uchar* p, qsizetype size, bool separateBits, const TDibOptions& options)
{
    THeader h;
    if (size < 12)
        Invalid();
    const quint32 hs = U32(p);
    if (hs != 12 && hs != 40 && hs != 52 && hs != 56 && hs != 64 && hs != 108 && hs != 124)
        Invalid();
    if (size < qsizetype(hs))
        Invalid();
    h.headerSize = int(hs);

    // Held in 64 bits so that negating the lowest 32-bit height and multiplying the sides cannot
    // overflow.
    qint64 width = 0;
    qint64 height = 0;
    int planes = 0;
    quint32 clrUsed = 0;
    int entrySize = 4;
    // The 12-byte header has unsigned 16-bit sides, so it is never top-down, and three-byte
    // palette entries. It has no compression or colour count, so the defaults stand.
    if (hs == 12) {
        width = U16(p + 4);
        height = U16(p + 6);
        planes = U16(p + 8);
        h.bitCount = U16(p + 10);
        entrySize = 3;
    } else {
        width = I32(p + 4);
        height = I32(p + 8);
        planes = U16(p + 12);
        h.bitCount = U16(p + 14);
        h.compression = U32(p + 16);
        clrUsed = U32(p + 32);
    }
    if (planes != 1 || width <= 0 || height == 0)
        Invalid();
    if (height < 0) {
        h.topDown = true;
        height = -height;
    }
    // Done after the sign is removed and before the caps, so a 32x32 entry stored with height 64
    // is measured as 32 rows.
    if (options.iconEntry) {
        if (height % 2)
            Invalid();
        height /= 2;
        if (height == 0)
            Invalid();
    }

    const int bc = h.bitCount;
    switch (h.compression) {
    case kBiRgb:
        if (bc != 1 && bc != 4 && bc != 8 && bc != 16 && bc != 24 && bc != 32)
            Invalid();
        break;
    case kBiRle8:
    case kBiRle4:
        // DecodeRle counts rows from the bottom, and Decode finds an icon's mask by the
        // uncompressed size of the colour rows, so neither top-down nor icon bitmaps can be
        // run-length coded here.
        if (bc != (h.compression == kBiRle8 ? 8 : 4) || h.topDown || options.iconEntry)
            Invalid();
        break;
    case kBiBitfields:
    case kBiAlphaBitfields:
        // OS/2 2.x uses 3 for Huffman coding, which we do not read.
        if (hs == 64 || (bc != 16 && bc != 32))
            Invalid();
        break;
    default:
        Invalid();
    }

    // Must come before the narrowing to int below and before Decode allocates anything.
    if (width > kDibMaxSide || height > kDibMaxSide || width * height > options.maxPixels)
        Invalid();
    h.width = int(width);
    h.height = int(height);

    qsizetype pos = hs;
    if (h.compression == kBiBitfields || h.compression == kBiAlphaBitfields) {
        const int wanted = h.compression == kBiBitfields ? 3 : 4;
        // A 52-byte header holds three masks and larger ones four, at offset 40. For a 40-byte
        // header they follow it, so pos moves from 40 to 52 with three masks and the palette is
        // looked for after them.
        const int inHeader = hs >= 56 ? 4 : hs >= 52 ? 3 : 0;
        for (int i = 0; i < 4; ++i) {
            if (i < inHeader) {
                h.masks[i] = U32(p + 40 + 4 * i);
            } else if (i < wanted) {
                if (size - pos < 4) {
                    // A known writer leaves the masks out of a 40-byte header and puts the
                    // bits straight after it; it means the usual 5-6-5 / 8-8-8 layout.
                    if (!separateBits || size != qsizetype(hs) || wanted != 3)
                        Invalid();
                    h.masks = bc == 16 ? std::array<quint32, 4>{0xF800, 0x07E0, 0x001F, 0}
                                       : std::array<quint32, 4>{0xFF0000, 0xFF00, 0xFF, 0};
                    break;
                }
                h.masks[i] = U32(p + pos);
                pos += 4;
            }
        }
        // The alpha mask of a V3+ header only counts where bitfields are in use at all.
        if (h.compression == kBiBitfields && hs < 56)
            h.masks[3] = 0;
    } else if (bc == 16) {
        h.masks = {0x7C00, 0x03E0, 0x001F, 0};
    } else if (bc >= 24) {
        h.masks = {0xFF0000, 0x00FF00, 0x0000FF, 0};
        // The fourth byte is reserved, yet writers (and every 32-bit icon) put alpha there;
        // a fourth byte that is zero throughout is taken as opaque below.
        if (bc == 32)
            h.masks[3] = 0xFF000000;
    }
    if (bc >= 16) {
        // A 16-bit pixel has no bits above 0xFFFF, so a mask reaching there is refused.
        const quint32 limit = bc == 16 ? 0xFFFFu : 0xFFFFFFFFu;
        for (quint32 m : h.masks)
            if ((m & ~limit) || !Contiguous(m))
                Invalid();
        // One or two missing colour channels are accepted and read as 0, but not all three.
        if (!(h.masks[0] | h.masks[1] | h.masks[2]))
            Invalid();
        // Channels that share bits are not a pixel layout.
        for (int i = 0; i < 4; ++i)
            for (int j = i + 1; j < 4; ++j)
                if (h.masks[i] & h.masks[j])
                    Invalid();
    }
    h.afterHeader = pos;

    if (bc <= 8) {
        const quint32 full = 1u << bc;
        if (clrUsed > full)
            Invalid();
        // A colour count of zero stands for the full table, 16 entries at 4 bits.
        qsizetype count = clrUsed ? clrUsed : full;
        const qsizetype room = (size - pos) / entrySize;
        if (count > room) {
            // With the bits elsewhere, a palette cut short by the bits' offset is a known writer
            // quirk: take the entries that are there; missing ones show black.
            if (!separateBits || room < 1)
                Invalid();
            count = room;
        }
        h.palette.reserve(count);
        for (qsizetype i = 0; i < count; ++i) {
            // Entries are stored blue, green, red; a fourth byte is ignored and qRgb makes the
            // colour opaque.
            const uchar* e = p + pos + i * entrySize;
            h.palette.append(qRgb(e[2], e[1], e[0]));
        }
        pos += count * entrySize;
    } else if (!separateBits) {
        // An optional palette before true-colour bits: skipped, but it must be there.
        if (clrUsed > quint32((size - pos) / entrySize))
            Invalid();
        pos += qsizetype(clrUsed) * entrySize;
    }
    h.afterPalette = pos;
    return h;
}

// Converts one stored row into one image row: one index byte per pixel up to 8 bits, one QRgb
// above. It writes nothing but d, which lets Decode call it from several bands at once.
void ConvertRow(const THeader& h, const uchar* s, uchar* d, const TChannel* ch)
{
    const int w = h.width;
    switch (h.bitCount) {
    case 1:
        // The leftmost pixel is the highest bit: 0xA0 starts 1, 0, 1.
        for (int x = 0; x < w; ++x)
            d[x] = (s[x >> 3] >> (7 - (x & 7))) & 1;
        break;
    case 4:
        // The high half comes first: 0x3C gives 3, then 12.
        for (int x = 0; x < w; ++x)
            d[x] = (x & 1) ? (s[x >> 1] & 0x0F) : (s[x >> 1] >> 4);
        break;
    case 8:
        std::memcpy(d, s, size_t(w));
        break;
    case 24: {
        auto* out = reinterpret_cast<QRgb*>(d);
        int x = 0;
        // Three 64-bit words hold eight pixels, stored two to a word; then three 32-bit words
        // hold four.
        constexpr quint64 opaque = 0xFF000000FF000000ull;
        constexpr quint64 px = 0xFFFFFFull;
        // Each round reads exactly the 24 bytes of its eight pixels, so it never runs past the
        // row. The three loops share x and s: a width of 15 is done as 8, 4 and 3 pixels.
        for (; x + 8 <= w; x += 8, s += 24) {
            const quint64 a = qFromLittleEndian<quint64>(s);
            const quint64 b = qFromLittleEndian<quint64>(s + 8);
            const quint64 c = qFromLittleEndian<quint64>(s + 16);
            uchar* o = d + 4 * x;
            qToLittleEndian((a & px) | (a >> 24 & px) << 32 | opaque, o);
            // Pixel 2 straddles two words: its blue and green are the top 16 bits of a, its red
            // the low byte of b. Pixel 5 is split likewise between b and c.
            qToLittleEndian((a >> 48 | (b & 0xFF) << 16) | (b >> 8 & px) << 32 | opaque, o + 8);
            qToLittleEndian((b >> 32 & px) | (b >> 56 | (c & 0xFFFF) << 8) << 32 | opaque, o + 16);
            qToLittleEndian((c >> 16 & px) | (c >> 40) << 32 | opaque, o + 24);
        }
        for (; x + 4 <= w; x += 4, s += 12) {
            const quint32 a = U32(s), b = U32(s + 4), c = U32(s + 8);
            out[x] = 0xFF000000u | (a & 0xFFFFFF);
            out[x + 1] = 0xFF000000u | (a >> 24) | ((b & 0xFFFF) << 8);
            out[x + 2] = 0xFF000000u | (b >> 16) | ((c & 0xFF) << 16);
            out[x + 3] = 0xFF000000u | (c >> 8);
        }
        for (; x < w; ++x, s += 3)
            out[x] = 0xFF000000u | (quint32(s[2]) << 16) | (quint32(s[1]) << 8) | s[0];
        break;
    }
    case 16:
    case 32: {
        auto* out = reinterpret_cast<QRgb*>(d);
        const bool standard = h.bitCount == 32 && h.masks[0] == 0xFF0000 && h.masks[1] == 0xFF00 &&
                              h.masks[2] == 0xFF && (h.masks[3] == 0 || h.masks[3] == 0xFF000000);
        if (standard) {
            // With these masks the stored word already has QRgb's layout, so only a missing alpha
            // needs filling in.
            const quint32 fill = h.masks[3] ? 0 : 0xFF000000u;
            for (int x = 0; x < w; ++x)
                out[x] = U32(s + 4 * x) | fill;
        } else if (h.bitCount == 16) {
            for (int x = 0; x < w; ++x) {
                const quint32 px = U16(s + 2 * x);
                // In 5-6-5, 0xF800 has red 31, which Get widens to 255, and an alpha of 255
                // because that mask is zero.
                out[x] = qRgba(int(ch[0].Get(px, 0)), int(ch[1].Get(px, 0)), int(ch[2].Get(px, 0)),
                               int(ch[3].Get(px, 255)));
            }
        } else {
            for (int x = 0; x < w; ++x) {
                const quint32 px = U32(s + 4 * x);
                out[x] = qRgba(int(ch[0].Get(px, 0)), int(ch[1].Get(px, 0)), int(ch[2].Get(px, 0)),
                               int(ch[3].Get(px, 255)));
            }
        }
        break;
    }
    }
}

// Run-length bits into an Indexed8 image already filled with index 0. The stream must end with
// its end-of-bitmap code; pixels beyond the right edge or the top are dropped.
void DecodeRle(const THeader& h, const uchar* s, qsizetype size, QImage& image)
{
    const bool four = h.compression == kBiRle4;
    // Runs and skips can push x far past the edge with no limit but the stream's length, hence 64
    // bits.
    qint64 x = 0;
    qint64 y = 0; // from the bottom row up
    // Advances x even when the pixel is dropped, so the position stays true to the stream.
    auto put = [&](uchar index) {
        if (x < h.width && y < h.height)
            image.scanLine(int(h.height - 1 - y))[x] = index;
        ++x;
    };
    qsizetype i = 0;
    while (true) {
        // A stream that stops without its end code is caught here.
        if (size - i < 2)
            Invalid();
        const int n = s[i];
        const uchar v = s[i + 1];
        i += 2;
        if (n > 0) {
            // Same result as putting n dropped pixels, without the loop.
            if (x >= h.width) {
                x += n;
                continue;
            }
            // A 4-bit run alternates the two halves of v: n = 5 with 0x12 gives 1, 2, 1, 2, 1.
            for (int k = 0; k < n; ++k)
                put(four ? ((k & 1) ? (v & 0x0F) : (v >> 4)) : v);
            continue;
        }
        switch (v) {
        case 0:
            x = 0;
            ++y;
            break;
        case 1:
            return;
        case 2:
            if (size - i < 2)
                Invalid();
            // Moves right and up; the pixels passed over keep index 0.
            x += s[i];
            y += s[i + 1];
            i += 2;
            break;
        default: {
            // Literal pixels are padded to an even number of bytes: five 4-bit pixels take 3 bytes
            // and occupy 4.
            const qsizetype bytes = four ? (v + 1) / 2 : v;
            const qsizetype padded = bytes + (bytes & 1);
            if (size - i < padded)
                Invalid();
            for (int k = 0; k < v; ++k)
                put(four ? ((k & 1) ? (s[i + k / 2] & 0x0F) : (s[i + k / 2] >> 4)) : s[i + k]);
            i += padded;
            break;
        }
        }
        // Far past the top nothing more can land; the end code must still come.
        if (y > h.height)
            y = h.height;
    }
}

// bits points at the first stored colour row, with any icon mask after the last one. The size test
// comes before the image is allocated.
TDib Decode(const THeader& h, const uchar* bits, qsizetype bitsSize, const TDibOptions& options)
{
    const bool rle = h.compression == kBiRle8 || h.compression == kBiRle4;
    // Rows are padded to 32 bits: 5 pixels of 24 bits are 120 bits, stored in 16 bytes.
    const qint64 stride = ((qint64(h.width) * h.bitCount + 31) / 32) * 4;
    const qint64 colourBytes = stride * h.height;
    const qint64 maskStride = ((qint64(h.width) + 31) / 32) * 4;
    const qint64 maskBytes = maskStride * h.height;
    bool withMask = options.iconEntry;
    // A run-length stream has no size known beforehand; DecodeRle checks its bounds as it reads.
    if (!rle) {
        if (bitsSize < colourBytes)
            Invalid();
        if (withMask && bitsSize - colourBytes < maskBytes) {
            // 32-bit entries carry their transparency in alpha; some writers leave the mask out.
            if (h.bitCount != 32)
                Invalid();
            withMask = false;
        }
    }

    const bool indexed = h.bitCount <= 8;
    const bool alpha = !indexed && h.masks[3] != 0;
    QImage image(h.width, h.height,
                 indexed ? QImage::Format_Indexed8
                         : (alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32));
    // QImage reports a failed allocation as a null image.
    if (image.isNull())
        Invalid();

    if (indexed) {
        QVector<QRgb> table = h.palette;
        // Sized to 2^bitCount, so every index the bits can hold has a colour.
        table.resize(qsizetype(1) << h.bitCount, qRgb(0, 0, 0));
        image.setColorTable(table);
    }

    if (rle) {
        image.fill(0);
        DecodeRle(h, bits, bitsSize, image);
    } else {
        const TChannel ch[4] = {TChannel(h.masks[0]), TChannel(h.masks[1]), TChannel(h.masks[2]),
                                TChannel(h.masks[3])};
        // Row pointers taken once: scanLine() is not for several threads at a time.
        uchar* const first = image.bits();
        const qsizetype bytesPerLine = image.bytesPerLine();
        // Each stored row has its own target row, so bands can finish in any order.
        ForEachBand(h.height, colourBytes + image.sizeInBytes(), [&](int begin, int end) {
            for (int row = begin; row < end; ++row) {
                const int target = h.topDown ? row : h.height - 1 - row;
                ConvertRow(h, bits + stride * row, first + bytesPerLine * target, ch);
            }
        });
    }

    if (alpha) {
        // A zero alpha channel throughout means the writer did not fill it: show it opaque (and
        // let an icon's mask decide instead).
        bool anyAlpha = false;
        for (int row = 0; row < h.height && !anyAlpha; ++row) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(row));
            for (int x = 0; x < h.width; ++x)
                if (qAlpha(line[x])) {
                    anyAlpha = true;
                    break;
                }
        }
        if (anyAlpha) {
            // Real alpha wins over the mask, which is then not applied.
            withMask = false;
        } else {
            for (int row = 0; row < h.height; ++row) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
                for (int x = 0; x < h.width; ++x)
                    line[x] |= 0xFF000000u;
            }
            // No pixels are copied: both formats are 32 bits wide, and the loop above has set the
            // 0xFF top byte that RGB32 expects. With a mask still to apply, ARGB32 is kept.
            if (!withMask)
                image.reinterpretAsFormat(QImage::Format_RGB32);
        }
    }

    if (withMask) {
        // Palette images lose their indices here, because a mask needs an alpha channel per pixel.
        image = image.convertToFormat(QImage::Format_ARGB32);
        if (image.isNull())
            Invalid();
        const uchar* mask = bits + colourBytes;
        for (int row = 0; row < h.height; ++row) {
            const uchar* m = mask + maskStride * row;
            auto* line =
                reinterpret_cast<QRgb*>(image.scanLine(h.topDown ? row : h.height - 1 - row));
            // A set bit clears the whole pixel, colour included; a clear bit leaves it as decoded.
            for (int x = 0; x < h.width; ++x)
                if ((m[x >> 3] >> (7 - (x & 7))) & 1)
                    line[x] = 0;
        }
    }

    TDib dib;
    dib.image = std::move(image);
    dib.headerSize = h.headerSize;
    // These fields describe the stored bitmap, not the image: a masked 4-bit icon reports 4
    // although its image is ARGB32.
    dib.bitCount = h.bitCount;
    dib.compression = h.compression;
    dib.palette = h.palette;
    dib.masks = h.masks;

    return dib;
}

} // namespace

TDib DecodeDib(const uchar* data, qsizetype size, TDibOptions options)
{
    if (!data || size <= 0)
        Invalid();
    const THeader h = ParseHeader(data, size, false, options);
    // Cannot go negative, as ParseHeader moves past bytes only after finding them present.
    return Decode(h, data + h.afterPalette, size - h.afterPalette, options);
}

TDib DecodeDib(const uchar* header, qsizetype headerSize, const uchar* bits, qsizetype bitsSize,
               TDibOptions options)
{
    // Zero bitsSize passes here but fails in Decode, since even the smallest picture needs some
    // bytes.
    if (!header || headerSize <= 0 || !bits || bitsSize < 0)
        Invalid();
    const THeader h = ParseHeader(header, headerSize, true, options);
    return Decode(h, bits, bitsSize, options);
}

} // namespace snap
