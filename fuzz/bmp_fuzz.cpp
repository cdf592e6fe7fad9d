// A BMP file loaded as a bitmap; whatever loads must save and load back to the same pixels.
#include "toolkit/core/Exceptions.h"
#include "formats/graphics/Bitmap.h"

#include <cstdint>
#include <cstdlib>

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
    snap::TBitmap again;
    again.LoadFromBytes(bitmap.SaveToBytes(QStringLiteral("x.bmp")));
    if (again.Image().convertToFormat(QImage::Format_ARGB32) !=
        bitmap.Image().convertToFormat(QImage::Format_ARGB32))
        std::abort();
    return 0;
}
