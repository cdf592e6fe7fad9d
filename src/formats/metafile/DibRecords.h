#pragma once

// The bitmaps both metafile writers put into their records: packed DIBs (a BITMAPINFOHEADER,
// the colour table, the bits), the part of an image one drawing call records, and the DIB of the
// image drawn last, kept for the next call.

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QTransform>
#include <cstdint>
#include <optional>

namespace snap::metafile {

// A BITMAPINFOHEADER followed by bottom-up BI_RGB bits of 24 or 32 (trueColourBits) bits a
// pixel; 24 is what every WMF reader knows.
QByteArray PackedDib(const QImage& source, int trueColourBits);

// A packed DIB as compact as the picture allows: an indexed picture as 8-bit run-length
// encoded bits (or plain 8-bit ones when those are smaller), anything else as PackedDib gives
// it. headerBytes: the BITMAPINFOHEADER and the colour table.
struct TPackedDib {
    QByteArray bytes;
    std::uint32_t headerBytes = 40;
};
TPackedDib CompactDib(const QImage& img, int trueColourBits);
// Bytes CompactDib may give at most, before it is made.
qint64 CompactDibBound(const QImage& img, int trueColourBits);

// What one DrawImage call records: the pixels of the image it takes and the device rectangle
// they go to (a negative width or height: mirrored that way); none when it takes no pixel.
struct TImagePart {
    QRect source;
    QRectF dest;
};
std::optional<TImagePart> ImagePart(const QRectF& target, const QTransform& transform,
                                    const QImage& image, const QRectF& source);

// The player hands its decoded copy of a bitmap on each time the picture draws it, so the same
// part of the same image is encoded once.
class TDibCache {
public:
    explicit TDibCache(int trueColourBits) : bits_(trueColourBits) {}
    // recorded: the bytes the writer holds so far. A DIB that would take the conversion past
    // KMaxConvertedBytes raises ETooLargeToConvert before it is made.
    const TPackedDib& Get(const QImage& image, const QRect& source, qsizetype recorded);

private:
    int bits_;
    qint64 key_ = 0;
    QRect source_;
    TPackedDib dib_;
};

} // namespace snap::metafile
