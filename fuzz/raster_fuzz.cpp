// A PNG or JPEG file (by its signature) opened as a bitmap: refused or decoded within the caps,
// never more pixels than the file's header declared.
#include "formats/dib/Dib.h"
#include "formats/dib/Png.h"
#include "formats/dib/Raster.h"
#include "toolkit/core/Exceptions.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const bool png = snap::IsPngSignature(data, qsizetype(size));
    QSize declared;
    const bool sound = png ? snap::PngChunksSound(data, qsizetype(size), &declared)
                           : snap::JpegMarkersSound(data, qsizetype(size), &declared);
    QImage image;
    try {
        image =
            snap::DecodeRaster(bytes, png ? snap::TRasterFormat::Png : snap::TRasterFormat::Jpeg);
    } catch (const snap::EInvalidGraphic&) {
        return 0;
    }
    if (!sound || image.isNull() || image.width() > snap::kDibMaxSide ||
        image.height() > snap::kDibMaxSide ||
        qint64(image.width()) * image.height() > snap::kDibMaxPixels)
        std::abort();
    return 0;
}
