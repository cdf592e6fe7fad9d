/*
 * Holds a raster image together with the BMP layout it was loaded in. Loading fills both from
 * DecodeBmp, and both saving paths pass both to the BMP encoder, so depth and palette survive a
 * round trip.
 */
#include "formats/graphics/Bitmap.h"

#include "toolkit/core/Exceptions.h"
#include "toolkit/core/FileUtils.h"

#include <QMimeData>
#include <QPainter>
#include <optional>

namespace snap {

std::unique_ptr<TGraphic> TBitmap::Clone() const
{
    return std::make_unique<TBitmap>(image_, layout_);
}

void TBitmap::LoadFromBytes(const QByteArray& bytes)
{
    TDib dib = DecodeBmp(bytes);
    // The layout is taken before the image is moved out of dib.
    layout_ = LayoutOf(dib);
    image_ = std::move(dib.image);
}

QByteArray TBitmap::SaveToBytes(const QString&) const
{
    if (image_.isNull())
        throw EInvalidGraphic(QStringLiteral("Bitmap image is not valid"));
    return EncodeBmp(image_, layout_);
}

void TBitmap::SaveToFile(const QString& path) const
{
    if (image_.isNull())
        throw EInvalidGraphic(QStringLiteral("Bitmap image is not valid"));
    // Opened at the first piece, so a picture refused before then leaves no file behind.
    std::optional<TAtomicFileWriter> writer;
    const bool written = StreamBmp(image_, layout_, [&](const uchar* data, qsizetype size) {
        if (!writer)
            writer.emplace(path);
        return writer->Write(data, size);
    });
    // Commit is reached only after every piece was written and at least one piece opened the
    // writer.
    if (!written || !writer || !writer->Commit())
        throw EFCreateError(path);
}

void TBitmap::Draw(QPainter& painter, const QRect& target) const
{
    if (image_.isNull())
        return;
    painter.save();
    // Keeps PDF output from compressing the picture as JPEG; save and restore confine the hint to
    // this call.
    painter.setRenderHint(QPainter::LosslessImageRendering);
    painter.drawImage(target, image_);
    painter.restore();
}

void TBitmap::CopyToClipboard(QMimeData& data) const
{
    if (!image_.isNull())
        data.setImageData(image_);
}

} // namespace snap
