// A BMP file loaded as a bitmap; whatever loads must save and load back to the same pixels.
#include "formats/graphics/Bitmap.h"
#include "toolkit/core/Exceptions.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The colours of every pixel agree. Qt compares indexed pictures a pixel at a time through
// their colour tables; with the same table the indices are compared a row at a time here.
bool SameColours(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return false;
    if (a.format() == QImage::Format_Indexed8 && b.format() == QImage::Format_Indexed8 &&
        a.colorTable() == b.colorTable()) {
        for (int y = 0; y < a.height(); ++y)
            if (std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.width())) != 0)
                return false;
        return true;
    }
    if (a.format() == b.format() && a.format() != QImage::Format_Indexed8)
        return a == b;
    return a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    snap::TBitmap bitmap;
    try {
        bitmap.LoadFromBytes(bytes);
    } catch (const snap::EInvalidGraphic&) {
        return 0;
    }
    // Past this the round trip's time under the sanitizers grows with the pixels and nothing
    // else; the unit tests save and reload such a picture.
    if (qint64(bitmap.Width()) * bitmap.Height() > (qint64(1) << 24))
        return 0;
    snap::TBitmap again;
    again.LoadFromBytes(bitmap.SaveToBytes(QStringLiteral("x.bmp")));
    if (!SameColours(again.Image(), bitmap.Image()))
        std::abort();
    return 0;
}
