#include "formats/dib/Raster.h"

#include "formats/dib/Dib.h"
#include "formats/dib/Png.h"
#include "toolkit/core/Exceptions.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>

namespace snap {

namespace {

bool WithinCaps(QSize s)
{
    return s.width() > 0 && s.height() > 0 && s.width() <= kDibMaxSide &&
           s.height() <= kDibMaxSide && qint64(s.width()) * s.height() <= kDibMaxPixels;
}

// What Qt's reader may allocate, in MiB: the caps as 32-bit pixels. A 16-bit PNG within the
// caps would need twice that and is refused by Qt itself.
constexpr int kAllocationLimitMiB = int((kDibMaxPixels * 4) >> 20);

bool IsStandaloneMarker(uchar m)
{
    return m == 0x01 || (m >= 0xD0 && m <= 0xD7);
}

bool IsFrameMarker(uchar m)
{
    // SOF0-SOF15 except DHT (C4), JPG (C8) and DAC (CC).
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

} // namespace

const char* QtFormatName(TRasterFormat format)
{
    switch (format) {
    case TRasterFormat::Png:
        return "png";
    case TRasterFormat::Jpeg:
        return "jpeg";
    case TRasterFormat::Webp:
        return "webp";
    }
    return "";
}

bool RasterFormatAvailable(TRasterFormat format)
{
    return QImageReader::supportedImageFormats().contains(QtFormatName(format));
}

bool JpegMarkersSound(const uchar* data, qsizetype size, QSize* imageSize)
{
    if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return false;
    qsizetype pos = 2;
    bool frame = false;
    int scans = 0;
    while (true) {
        // Fill bytes (any number of 0xFF) may stand before a marker.
        if (pos >= size || data[pos] != 0xFF)
            return false;
        while (pos < size && data[pos] == 0xFF)
            ++pos;
        if (pos >= size)
            return false;
        const uchar marker = data[pos++];
        if (marker == 0xD9)
            return frame && scans > 0;
        if (IsStandaloneMarker(marker))
            continue;
        if (marker == 0x00 || marker == 0xD8 || size - pos < 2)
            return false;
        const quint16 length = qFromBigEndian<quint16>(data + pos);
        if (length < 2 || length > size - pos)
            return false;
        if (IsFrameMarker(marker)) {
            if (frame || length < 8)
                return false;
            const int h = qFromBigEndian<quint16>(data + pos + 3);
            const int w = qFromBigEndian<quint16>(data + pos + 5);
            // A height of 0 is left to a later marker by the format; no decoder here takes it.
            if (w == 0 || h == 0)
                return false;
            if (imageSize)
                *imageSize = QSize(w, h);
            frame = true;
        }
        pos += length;
        if (marker == 0xDA) {
            if (!frame || ++scans > kJpegMaxScans)
                return false;
            // The entropy-coded data runs to the next marker that is neither a stuffed zero
            // nor a restart marker.
            while (true) {
                if (pos + 1 >= size)
                    return false;
                if (data[pos] == 0xFF && data[pos + 1] != 0x00 && data[pos + 1] != 0xFF &&
                    !(data[pos + 1] >= 0xD0 && data[pos + 1] <= 0xD7))
                    break;
                ++pos;
            }
        }
    }
}

QImage NormalisedImage(QImage image)
{
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_RGB16:
    case QImage::Format_Indexed8:
        return image;
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        // Two colours as indices: a byte a pixel, not four.
        return image.convertToFormat(QImage::Format_Indexed8);
    case QImage::Format_Grayscale8: {
        // The same bytes as indices into a grey palette: no 32-bit copy of a big grey picture.
        QVector<QRgb> greys(256);
        for (int i = 0; i < 256; ++i)
            greys[i] = qRgb(i, i, i);
        if (image.reinterpretAsFormat(QImage::Format_Indexed8)) {
            image.setColorTable(greys);
            return image;
        }
        return image.convertToFormat(QImage::Format_RGB32);
    }
    default:
        return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                             : QImage::Format_RGB32);
    }
}

QImage DecodeQtImage(const QByteArray& bytes, const QByteArray& qtFormat)
{
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    QSize declared;
    if (qtFormat == "png") {
        if (!PngChunksSound(data, bytes.size(), &declared) || !WithinCaps(declared))
            return {};
        // 16-bit channels come out of Qt's reader at 8 bytes a pixel and are then made 32-bit:
        // both at once must stay within what a 32-bit picture at the caps takes.
        if (data[24] == 16 && qint64(declared.width()) * declared.height() > kDibMaxPixels / 3)
            return {};
    } else if (qtFormat == "jpeg" || qtFormat == "jpg") {
        if (!JpegMarkersSound(data, bytes.size(), &declared) || !WithinCaps(declared))
            return {};
    }
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, qtFormat);
    reader.setAllocationLimit(kAllocationLimitMiB);
    // A photo stands as its camera says.
    reader.setAutoTransform(true);
    // The size the reader sees before it decodes: formats without a check of ours above are
    // refused here before their pixels are allocated (and by the allocation limit where a
    // reader cannot tell beforehand).
    const QSize size = reader.size();
    if (size.isValid() && !WithinCaps(size))
        return {};
    if (declared.isValid() && size.isValid() && size != declared && size != declared.transposed())
        return {};
    QImage image;
    if (!reader.read(&image) || image.isNull() || !WithinCaps(image.size()))
        return {};
    return NormalisedImage(std::move(image));
}

QImage DecodeRaster(const QByteArray& bytes, TRasterFormat format)
{
    QImage image = DecodeQtImage(bytes, QtFormatName(format));
    if (image.isNull())
        throw EInvalidGraphic(QStringLiteral("Bitmap image is not valid"));
    return image;
}

} // namespace snap
