/*
 * Reads BMP files from memory and writes images as BMP, either into one byte array or piece by
 * piece into a sink. Writing starts with Plan, which settles depth, palette, masks, header kind
 * and all sizes, and may convert the image; PutHeader and PutRows then work from that plan alone.
 * The caller's layout is a wish, followed where the image suits it. Depths below 8 bits can turn
 * out too small for the indices while rows are packed, in which case the picture is encoded again
 * at 8 bits. Unusable input raises EInvalidGraphic.
 */
#include "formats/dib/Bmp.h"

#include "toolkit/core/Bands.h"
#include "toolkit/core/Exceptions.h"

#include <QtEndian>
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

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
    // At least one colour bit must be present, and no bit may belong to two channels, alpha
    // included.
    if (!(m[0] | m[1] | m[2]) || (m[0] & m[1]) || ((m[0] | m[1]) & m[2]) ||
        ((m[0] | m[1] | m[2]) & m[3]))
        return false;
    // Each mask must lie in the low 16 bits and be one unbroken run of at most 8. Shifted down, a
    // run has no bit in common with itself plus one: 0x07E0 becomes 0x3F, and 0x3F & 0x40 is 0. An
    // empty mask is allowed.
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
    // MasksFit16 has limited the mask to 8 bits, so the shift cannot go negative. The top bits of
    // the value are kept: 200 under 0x07E0 becomes 200 >> 2 = 50, then 50 << 5 = 0x0640.
    const int bits = std::popcount(mask);
    return ((value8 >> (8 - bits)) << std::countr_zero(mask)) & mask;
}

} // namespace

// Carries the depth, palette and masks of a decoded bitmap over to the encoder, so a picture can
// be written back in the form it was read in.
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
    // Twelve bytes is the smallest info header a BMP can have, so anything shorter is refused
    // before a field is read.
    if (!data || size < kFileHeader + 12 || data[0] != 'B' || data[1] != 'M')
        Invalid();
    const quint32 offBits = qFromLittleEndian<quint32>(data + 10);
    // The pixel offset must lie past the file header and within the data. An offset equal to the
    // size passes and leaves zero pixel bytes for DecodeDib to judge.
    if (offBits <= quint32(kFileHeader) || offBits > quint64(size))
        Invalid();
    // Everything between the file header and the pixels goes over as one block: with an offset of
    // 54 that is 40 bytes.
    return DecodeDib(data + kFileHeader, qsizetype(offBits) - kFileHeader, data + offBits,
                     size - qsizetype(offBits));
}

namespace {

// What a picture is written as: the depth, palette and masks chosen, the pixels in the format
// the rows are packed from, and the sizes.
struct TPlan {
    int width = 0;
    int height = 0;
    int bitCount = 0;
    QVector<QRgb> palette;
    std::array<quint32, 4> masks{};
    // Set when alpha is stored, which needs the longer header with its fourth mask.
    bool v5 = false;
    bool bitfields = false;
    int headerSize = 0;
    // Bytes of masks standing between a 40-byte header and the palette; the V5 header holds its
    // masks itself.
    int maskBytes = 0;
    qint64 stride = 0;
    qint64 offBits = 0;
    qint64 total = 0;
    QImage image;
};

// Chooses the output form and computes its sizes. Raises on a null image, a failed conversion or a
// file that would be too large.
TPlan Plan(const QImage& source, const TBmpLayout& layout)
{
    if (source.isNull())
        Invalid();
    TPlan plan;
    plan.width = source.width();
    plan.height = source.height();

    const bool indexed = source.format() == QImage::Format_Indexed8;
    const bool hasAlpha = source.hasAlphaChannel();
    const int lb = layout.bitCount;
    int& bitCount = plan.bitCount;
    QVector<QRgb>& palette = plan.palette;
    std::array<quint32, 4>& masks = plan.masks;
    // Depths up to 8 need an indexed image, and 16 needs direct colour with usable masks, while 24
    // and 32 take either kind. Otherwise the image decides: an indexed one gets 8 bits, others 32
    // with alpha or 24 without. So an RGB picture with an 8-bit layout is written at 24.
    if ((lb == 1 || lb == 4 || lb == 8) && indexed) {
        bitCount = lb;
        palette = layout.palette.isEmpty() ? source.colorTable() : layout.palette;
    } else if (lb == 16 && !indexed && MasksFit16(layout.masks)) {
        bitCount = 16;
        masks = layout.masks;
        plan.v5 = masks[3] != 0;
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
        // The table may not outgrow the depth: at 4 bits, entries past the sixteenth are dropped.
        palette.resize(qMin<qsizetype>(palette.size(), qsizetype(1) << bitCount));
    }
    if (bitCount == 32 && hasAlpha) {
        masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
        plan.v5 = true;
    }

    plan.image = source;
    if (bitCount > 8) {
        const QImage::Format want = (bitCount == 32 && hasAlpha) || (bitCount == 16 && masks[3])
                                        ? QImage::Format_ARGB32
                                        : QImage::Format_RGB32;
        // An ARGB32 image can stand in for RGB32 without a copy, because the packing of forms
        // without alpha ignores or overwrites the top byte.
        if (plan.image.format() != want &&
            !(want == QImage::Format_RGB32 && plan.image.format() == QImage::Format_ARGB32))
            plan.image = plan.image.convertToFormat(want);
        if (plan.image.isNull())
            Invalid();
    }

    plan.bitfields = bitCount == 16 || plan.v5;
    plan.headerSize = plan.v5 ? kV5Header : kInfoHeader;
    plan.maskBytes = (plan.bitfields && !plan.v5) ? 12 : 0;
    // Rows are padded to whole 32-bit words: 5 pixels at 24 bits are 120 bits, so (120 + 31) / 32
    // = 4 words, or 16 bytes.
    plan.stride = ((qint64(plan.width) * bitCount + 31) / 32) * 4;
    plan.offBits = kFileHeader + plan.headerSize + plan.maskBytes + 4 * palette.size();
    plan.total = plan.offBits + plan.stride * plan.height;
    // Keeps the file below 2 GB, so the sizes fit the header's 32-bit fields.
    if (plan.total > 0x7FFFFFFF)
        Invalid();
    return plan;
}

// The file and info headers, masks and palette: plan.offBits bytes at p.
void PutHeader(const TPlan& plan, uchar* p)
{
    // Clearing first matters because the buffer may be uninitialised and the V5 fields skipped
    // below must read as zero.
    std::memset(p, 0, size_t(plan.offBits));
    uchar* w = p;
    *w++ = 'B';
    *w++ = 'M';
    Put32(w, quint32(plan.total));
    Put32(w, 0);
    Put32(w, quint32(plan.offBits));
    Put32(w, quint32(plan.headerSize));
    Put32(w, quint32(plan.width));
    // A positive height marks the rows as bottom-up, the order PutRows produces.
    Put32(w, quint32(plan.height));
    Put16(w, 1);
    Put16(w, quint16(plan.bitCount));
    Put32(w, plan.bitfields ? kBiBitfields : kBiRgb);
    Put32(w, quint32(plan.stride * plan.height));
    const QImage& image = plan.image;
    // An image with no resolution of its own gets 3780 dots per metre, about 96 per inch.
    Put32(w, quint32(image.dotsPerMeterX() > 0 ? image.dotsPerMeterX() : 3780));
    Put32(w, quint32(image.dotsPerMeterY() > 0 ? image.dotsPerMeterY() : 3780));
    Put32(w, quint32(plan.palette.size()));
    Put32(w, 0);
    // At this point w is 40 bytes into the info header. That is where the V5 mask fields lie and
    // also where loose masks follow a short header, so the same writes serve both.
    if (plan.bitfields) {
        for (int i = 0; i < (plan.v5 ? 4 : 3); ++i)
            Put32(w, plan.masks[i]);
    }
    if (plan.v5) {
        Put32(w, 0x73524742); // LCS_sRGB
        // Jumps over the colour endpoints and gamma, which stay zero, to the rendering intent.
        w = p + kFileHeader + 108;
        Put32(w, 4); // LCS_GM_IMAGES
    }
    w = p + kFileHeader + plan.headerSize + plan.maskBytes;
    for (QRgb c : plan.palette) {
        *w++ = uchar(qBlue(c));
        *w++ = uchar(qGreen(c));
        *w++ = uchar(qRed(c));
        *w++ = 0;
    }
}

// File rows [first, first + count) (bottom-up) one stride apart at out. False at the first row
// with an index the depth cannot hold.
bool PutRows(const TPlan& plan, int first, int count, uchar* out)
{
    const int width = plan.width;
    const int height = plan.height;
    const qint64 stride = plan.stride;
    const std::array<quint32, 4>& masks = plan.masks;
    for (int row = first; row < first + count; ++row) {
        uchar* d = out + stride * (row - first);
        const uchar* s = plan.image.constScanLine(height - 1 - row);
        // This has to come before the packing, since pixels may share the last word with the
        // padding.
        std::memset(d + stride - 4, 0, 4); // padding
        switch (plan.bitCount) {
        case 1: {
            std::memset(d, 0, size_t(stride));
            // Or-ing the indices of a row lets one test at its end find any that is too large,
            // instead of a test per pixel.
            uchar seen = 0;
            for (int x = 0; x < width; ++x) {
                seen |= s[x];
                // The leftmost pixel takes the highest bit: x = 10 goes to byte 1, bit 5.
                d[x >> 3] |= uchar((s[x] & 1) << (7 - (x & 7)));
            }
            if (seen >= 2)
                return false;
            break;
        }
        case 4: {
            uchar seen = 0;
            int x = 0;
            for (; x + 2 <= width; x += 2) {
                seen |= s[x] | s[x + 1];
                d[x >> 1] = uchar((s[x] << 4) | (s[x + 1] & 0x0F));
            }
            // An odd last pixel fills the high half of its byte and leaves the low half zero.
            if (x < width) {
                seen |= s[x];
                d[x >> 1] = uchar(s[x] << 4);
            }
            std::memset(d + (width + 1) / 2, 0, size_t(stride - (width + 1) / 2));
            if (seen >= 16)
                return false;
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
                // Each word borrows bytes from the next pixel: the first holds all of a and the
                // blue of b, the second the rest of b with the blue and green of c, the third the
                // red of c and all of e.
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
            // Without a V5 header there is no alpha mask, so the top byte is forced to 0xFF; with
            // one it carries the image's alpha.
            const quint32 fill = plan.v5 ? 0 : 0xFF000000u;
            for (int x = 0; x < width; ++x)
                qToLittleEndian(quint32(in[x] | fill), d + 4 * x);
            break;
        }
        }
    }
    return true;
}

QByteArray Encode(const QImage& source, const TBmpLayout& layout, bool* indicesFit)
{
    const TPlan plan = Plan(source, layout);
    QByteArray out(qsizetype(plan.total), Qt::Uninitialized);
    auto* p = reinterpret_cast<uchar*>(out.data());
    PutHeader(plan, p);
    uchar* rows = p + plan.offBits;
    // Shallow depths are packed in a single pass that stops at the first misfit. The array is then
    // incomplete, and EncodeBmp discards it.
    if (plan.bitCount < 8) {
        *indicesFit = PutRows(plan, 0, plan.height, rows);
        return out;
    }
    // Each band writes its own rows of the output and reads the shared plan, so bands do not touch
    // each other's bytes.
    ForEachBand(plan.height, plan.total + plan.image.sizeInBytes(), [&](int begin, int end) {
        PutRows(plan, begin, end - begin, rows + plan.stride * begin);
    });
    *indicesFit = true;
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
    // Releases the first attempt before the second is allocated, so two full files are not held at
    // once.
    out.clear();
    TBmpLayout wide = layout;
    wide.bitCount = 8;
    // With no layout palette, Plan falls back on the image's own colour table, which the unchanged
    // indices refer to.
    wide.palette.clear();
    return Encode(source, wide, &indicesFit);
}

// Sends the header and then the rows in file order, and returns false as soon as the sink does.
// Pieces already delivered are not taken back.
bool StreamBmp(const QImage& source, const TBmpLayout& layout, const TBmpSink& sink,
               qsizetype pieceBytes)
{
    const TPlan plan = Plan(source, layout);
    if (plan.bitCount < 8) {
        // Whether the indices fit is known only at the end, and the header depends on it.
        const QByteArray whole = EncodeBmp(source, layout);
        return sink(reinterpret_cast<const uchar*>(whole.constData()), whole.size());
    }
    // At least one row goes into a piece, even if it exceeds pieceBytes, and at most the whole
    // picture: 65536 bytes with a stride of 3000 make 21 rows.
    const int rowsPerPiece =
        int(std::clamp<qint64>(pieceBytes / plan.stride, 1, qMax(plan.height, 1)));
    // One buffer serves the header and then each piece in turn, so it is sized for the larger. The
    // next piece overwrites it, so the sink must be done with the bytes when it returns.
    std::vector<uchar> buffer(size_t(std::max<qint64>(plan.offBits, plan.stride * rowsPerPiece)));
    PutHeader(plan, buffer.data());
    if (!sink(buffer.data(), qsizetype(plan.offBits)))
        return false;
    for (int row = 0; row < plan.height; row += rowsPerPiece) {
        const int count = qMin(rowsPerPiece, plan.height - row);
        // 8 bits and more always fit; a large piece is packed by several threads.
        const qint64 bytes = (plan.stride + plan.image.bytesPerLine()) * count;
        ForEachBand(count, bytes, [&](int begin, int end) {
            PutRows(plan, row + begin, end - begin, buffer.data() + plan.stride * begin);
        });
        if (!sink(buffer.data(), qsizetype(plan.stride * count)))
            return false;
    }
    return true;
}

} // namespace snap
