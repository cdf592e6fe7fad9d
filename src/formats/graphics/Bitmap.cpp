#include "formats/graphics/Bitmap.h"

#include "toolkit/core/Exceptions.h"

#include <QMimeData>
#include <QPainter>

namespace snap {

std::unique_ptr<TGraphic> TBitmap::Clone() const
{
    return std::make_unique<TBitmap>(image_, layout_);
}

void TBitmap::LoadFromBytes(const QByteArray& bytes)
{
    TDib dib = DecodeBmp(bytes);
    layout_ = LayoutOf(dib);
    image_ = std::move(dib.image);
}

QByteArray TBitmap::SaveToBytes(const QString&) const
{
    if (image_.isNull())
        throw EInvalidGraphic(QStringLiteral("Bitmap image is not valid"));
    return EncodeBmp(image_, layout_);
}

void TBitmap::Draw(QPainter& painter, const QRect& target) const
{
    if (image_.isNull())
        return;
    painter.save();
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
