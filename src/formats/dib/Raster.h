#pragma once

// PNG, JPEG and WebP files read through Qt's image readers, with the limits of the DIB decoder
// checked on the file's own header before Qt allocates or decodes anything.

#include <QByteArray>
#include <QImage>
#include <QtGlobal>

namespace snap {

enum class TRasterFormat { Png, Jpeg, Webp };

// The name Qt's readers know the format by.
const char* QtFormatName(TRasterFormat format);
// WebP needs Qt's optional image-format plugin; PNG and JPEG are always there.
bool RasterFormatAvailable(TRasterFormat format);

// A JPEG with more scans than this is refused: each scan of a progressive file passes over the
// whole picture again, so a small file could keep the decoder busy for minutes.
constexpr int kJpegMaxScans = 100;

// Decodes a whole file into RGB32, ARGB32 or Indexed8. Raises EInvalidGraphic("Bitmap image is
// not valid") for a damaged or truncated file, or one whose picture would exceed the DIB caps.
QImage DecodeRaster(const QByteArray& bytes, TRasterFormat format);

// Any image Qt reads (clipboard data), the same caps and checks where the format is known.
// Returns a null image for anything refused.
QImage DecodeQtImage(const QByteArray& bytes, const QByteArray& qtFormat);

// An image as the rest of the program expects it (drawing, the BMP writer).
QImage NormalisedImage(QImage image);

// True when data is a JPEG whose segments all lie inside it, with a frame header, at most
// kJpegMaxScans scans and the end-of-image marker; *imageSize gets the frame's size.
bool JpegMarkersSound(const uchar* data, qsizetype size, QSize* imageSize);

} // namespace snap
