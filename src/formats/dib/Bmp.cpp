#include "formats/dib/Bmp.h"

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

constexpr int kFileHeader = 14;
constexpr int kInfoHeader = 40;
constexpr int kV5Header = 124;

void Put16(uchar*& p, quint16 v)
{
    qToLittleEndian(v, p);
    p += 2;
}
void Put32(uchar*& p, quint32 v)
{
    qToLittleEndian(v, p);
    p += 4;
}

bool MasksFit16(const std::array<quint32, 4>& m)
{
    if (!(m[0] | m[1] | m[2]) || (m[0] & m[1]) || ((m[0] | m[1]) & m[2]) ||
        ((m[0] | m[1] | m[2]) & m[3]))
        return false;
    for (quint32 v : m) {
        if (v & ~0xFFFFu)
            return false;
        if (v && (std::popcount(v) > 8 ||
                  ((v >> std::countr_zero(v)) & ((v >> std::countr_zero(v)) + 1))))
            return false;
    }
    return true;
}

quint32 Pack(quint32 value8, quint32 mask)
{
    if (!mask)
        return 0;
    const int bits = std::popcount(mask);
    return ((value8 >> (8 - bits)) << std::countr_zero(mask)) & mask;
}

} // namespace

TBmpLayout LayoutOf(const TDib& dib)
{
    TBmpLayout layout;
    layout.bitCount = dib.bitCount;
    layout.palette = dib.palette;
    layout.masks = dib.masks;
    return layout;
}

TDib DecodeBmp(const uchar* data, qsizetype size)
{
    if (!data || size < kFileHeader + 12 || data[0] != 'B' || data[1] != 'M')
        Invalid();
    const quint32 offBits = qFromLittleEndian<quint32>(data + 10);
    if (offBits <= quint32(kFileHeader) || offBits > quint64(size))
        Invalid();
    return DecodeDib(data + kFileHeader, qsizetype(offBits) - kFileHeader, data + offBits,
                     size - qsizetype(offBits));
}

namespace {

QByteArray Encode(const QImage& source, const TBmpLayout& layout, bool* indicesFit)
{
    if (source.isNull())
        Invalid();
    const int width = source.width();
    const int height = source.height();

    int bitCount = 0;
    QVector<QRgb> palette;
    std::array<quint32, 4> masks{};
    bool v5 = false;

    const bool indexed = source.format() == QImage::Format_Indexed8;
    const bool hasAlpha = source.hasAlphaChannel();
    const int lb = layout.bitCount;
    if ((lb == 1 || lb == 4 || lb == 8) && indexed) {
        bitCount = lb;
        palette = layout.palette.isEmpty() ? source.colorTable() : layout.palette;
    } else if (lb == 16 && !indexed && MasksFit16(layout.masks)) {
        bitCount = 16;
        masks = layout.masks;
        v5 = masks[3] != 0;
    } else if (lb == 24 || lb == 32) {
        bitCount = lb;
    } else if (indexed) {
        bitCount = 8;
        palette = source.colorTable();
    } else {
        bitCount = hasAlpha ? 32 : 24;
    }
    if (bitCount <= 8) {
        if (palette.isEmpty())
            palette = source.colorTable();
        palette.resize(qMin<qsizetype>(palette.size(), qsizetype(1) << bitCount));
    }
    if (bitCount == 32 && hasAlpha) {
        masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
        v5 = true;
    }

    QImage image = source;
    if (bitCount > 8) {
        const QImage::Format want = (bitCount == 32 && hasAlpha) || (bitCount == 16 && masks[3])
                                        ? QImage::Format_ARGB32
                                        : QImage::Format_RGB32;
        if (image.format() != want &&
            !(want == QImage::Format_RGB32 && image.format() == QImage::Format_ARGB32))
            image = image.convertToFormat(want);
        if (image.isNull())
            Invalid();
    }

    const bool bitfields = bitCount == 16 || v5;
    const int headerSize = v5 ? kV5Header : kInfoHeader;
    const int maskBytes = (bitfields && !v5) ? 12 : 0;
    const qint64 stride = ((qint64(width) * bitCount + 31) / 32) * 4;
    const qint64 offBits = kFileHeader + headerSize + maskBytes + 4 * palette.size();
    const qint64 total = offBits + stride * height;
    if (total > 0x7FFFFFFF)
        Invalid();

    QByteArray out(qsizetype(total), Qt::Uninitialized);
    auto* p = reinterpret_cast<uchar*>(out.data());
    std::memset(p, 0, size_t(offBits));
    uchar* w = p;
    *w++ = 'B';
    *w++ = 'M';
    Put32(w, quint32(total));
    Put32(w, 0);
    Put32(w, quint32(offBits));
    Put32(w, quint32(headerSize));
    Put32(w, quint32(width));
    Put32(w, quint32(height));
    Put16(w, 1);
    Put16(w, quint16(bitCount));
    Put32(w, bitfields ? kBiBitfields : kBiRgb);
    Put32(w, quint32(stride * height));
    Put32(w, quint32(image.dotsPerMeterX() > 0 ? image.dotsPerMeterX() : 3780));
    Put32(w, quint32(image.dotsPerMeterY() > 0 ? image.dotsPerMeterY() : 3780));
    Put32(w, quint32(palette.size()));
    Put32(w, 0);
    if (bitfields) {
        for (int i = 0; i < (v5 ? 4 : 3); ++i)
            Put32(w, masks[i]);
    }
    if (v5) {
        Put32(w, 0x73524742); // LCS_sRGB
        w = p + kFileHeader + 108;
        Put32(w, 4); // LCS_GM_IMAGES
        w = p + kFileHeader + kV5Header;
    }
    w = p + kFileHeader + headerSize + maskBytes;
    for (QRgb c : palette) {
        *w++ = uchar(qBlue(c));
        *w++ = uchar(qGreen(c));
        *w++ = uchar(qRed(c));
        *w++ = 0;
    }

    bool fits = true;
    for (int row = 0; row < height && fits; ++row) {
        uchar* d = p + offBits + stride * row;
        const uchar* s = image.constScanLine(height - 1 - row);
        std::memset(d + stride - 4, 0, 4); // padding
        switch (bitCount) {
        case 1: {
            std::memset(d, 0, size_t(stride));
            uchar seen = 0;
            for (int x = 0; x < width; ++x) {
                seen |= s[x];
                d[x >> 3] |= uchar((s[x] & 1) << (7 - (x & 7)));
            }
            fits = fits && seen < 2;
            break;
        }
        case 4: {
            uchar seen = 0;
            int x = 0;
            for (; x + 2 <= width; x += 2) {
                seen |= s[x] | s[x + 1];
                d[x >> 1] = uchar((s[x] << 4) | (s[x + 1] & 0x0F));
            }
            if (x < width) {
                seen |= s[x];
                d[x >> 1] = uchar(s[x] << 4);
            }
            std::memset(d + (width + 1) / 2, 0, size_t(stride - (width + 1) / 2));
            fits = fits && seen < 16;
            break;
        }
        case 8:
            std::memcpy(d, s, size_t(width));
            break;
        case 16: {
            const auto* in = reinterpret_cast<const QRgb*>(s);
            for (int x = 0; x < width; ++x) {
                const QRgb c = in[x];
                const quint32 v =
                    Pack(quint32(qRed(c)), masks[0]) | Pack(quint32(qGreen(c)), masks[1]) |
                    Pack(quint32(qBlue(c)), masks[2]) | Pack(quint32(qAlpha(c)), masks[3]);
                qToLittleEndian(quint16(v), d + 2 * x);
            }
            break;
        }
        case 24: {
            const auto* in = reinterpret_cast<const QRgb*>(s);
            int x = 0;
            // Four pixels into three little-endian words at a time.
            for (; x + 4 <= width; x += 4, d += 12) {
                const quint32 a = in[x] & 0xFFFFFF, b = in[x + 1] & 0xFFFFFF,
                              c = in[x + 2] & 0xFFFFFF, e = in[x + 3] & 0xFFFFFF;
                qToLittleEndian(a | (b << 24), d);
                qToLittleEndian((b >> 8) | (c << 16), d + 4);
                qToLittleEndian((c >> 16) | (e << 8), d + 8);
            }
            for (; x < width; ++x, d += 3) {
                const QRgb c = in[x];
                d[0] = uchar(c);
                d[1] = uchar(c >> 8);
                d[2] = uchar(c >> 16);
            }
            break;
        }
        case 32: {
            const auto* in = reinterpret_cast<const QRgb*>(s);
            const quint32 fill = v5 ? 0 : 0xFF000000u;
            for (int x = 0; x < width; ++x)
                qToLittleEndian(quint32(in[x] | fill), d + 4 * x);
            break;
        }
        }
    }
    *indicesFit = fits;
    return out;
}

} // namespace

QByteArray EncodeBmp(const QImage& source, const TBmpLayout& layout)
{
    // Indices are checked while they are packed, so a huge picture is read once; one that does
    // not fit the file's depth is written again with a byte per pixel.
    bool indicesFit = true;
    QByteArray out = Encode(source, layout, &indicesFit);
    if (indicesFit)
        return out;
    out.clear();
    TBmpLayout wide = layout;
    wide.bitCount = 8;
    wide.palette.clear();
    return Encode(source, wide, &indicesFit);
}

} // namespace snap
