#pragma once

// BMP files: the 14-byte file header in front of a DIB, and the writer.

#include "formats/dib/Dib.h"

#include <QByteArray>
#include <functional>

namespace snap {

// How a picture is laid out when written: a file's own depth, palette and masks, so that a
// loaded bitmap goes back out the way it came in.
struct TBmpLayout {
    int bitCount = 0; // 0: chosen from the image (see EncodeBmp)
    QVector<QRgb> palette;
    std::array<quint32, 4> masks{};
};

// The layout of a decoded DIB (header kind and compression are not kept: RLE comes back
// uncompressed, OS/2 headers come back as BITMAPINFOHEADER).
TBmpLayout LayoutOf(const TDib& dib);

// Reads a whole BMP file; the DIB is taken at bfOffBits, bfSize is ignored (writers disagree
// about it). Raises EInvalidGraphic("Bitmap image is not valid").
TDib DecodeBmp(const uchar* data, qsizetype size);
inline TDib DecodeBmp(const QByteArray& bytes)
{
    return DecodeBmp(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size());
}

// Writes a bottom-up BMP file that every common reader shows the same:
// - bitCount 1, 4 or 8 with an Indexed8 image: that depth with the layout's palette (the
//   image's colour table when the layout has none);
// - 16 with masks whose channels have at most 8 bits: BI_BITFIELDS with those masks;
// - 32: with alpha as BI_BITFIELDS in a V5 header, else BI_RGB with an opaque fourth byte;
// - 0, or a layout the image cannot take: 8-bit for Indexed8 images, 32-bit V5 with alpha
//   for images with an alpha channel, otherwise 24-bit BI_RGB.
QByteArray EncodeBmp(const QImage& image, const TBmpLayout& layout = {});

// Takes the next piece of a file; false stops the writing.
using TBmpSink = std::function<bool(const uchar* data, qsizetype size)>;
// The bytes of EncodeBmp, handed to sink in pieces of about pieceBytes from one reused buffer,
// so a big picture needs no second copy of itself and the first pieces can be on their way
// while the rest is packed. 1- and 4-bit pictures come whole (an index too big for the depth
// is found only at the end). Raises as EncodeBmp, before sink is called; false when sink
// stopped it.
bool StreamBmp(const QImage& image, const TBmpLayout& layout, const TBmpSink& sink,
               qsizetype pieceBytes = qsizetype(8) << 20);

} // namespace snap
