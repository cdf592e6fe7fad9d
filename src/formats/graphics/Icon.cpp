/*
 * Keeps an icon file's bytes beside the image of its chosen entry. Drawing and measuring use the
 * image, while saving returns the bytes, so entries that are not drawn survive too.
 */
#include "formats/graphics/Icon.h"

#include "formats/dib/Ico.h"
#include "toolkit/core/Exceptions.h"

#include <QPainter>

namespace snap {

std::unique_ptr<TGraphic> TIcon::Clone() const
{
    return std::make_unique<TIcon>(*this);
}

void TIcon::LoadFromBytes(const QByteArray& bytes)
{
    TIconFile file = DecodeIcon(bytes);
    // The index is valid because DecodeIcon refuses files without entries. Members are assigned
    // only after decoding, so a throw leaves both untouched.
    QImage image = std::move(file.entries[file.chosen].image);
    bytes_ = bytes;
    image_ = std::move(image);
}

QByteArray TIcon::SaveToBytes(const QString&) const
{
    if (bytes_.isEmpty())
        throw EInvalidGraphic(QStringLiteral("Icon image is not valid"));
    return bytes_;
}

void TIcon::Draw(QPainter& painter, const QRect& target) const
{
    if (image_.isNull())
        return;
    painter.save();
    painter.setRenderHint(QPainter::LosslessImageRendering);
    painter.drawImage(target, image_);
    painter.restore();
}

void TIcon::CopyToClipboard(QMimeData&) const
{
    throw EClipboardException(QStringLiteral("Clipboard does not support Icons"));
}

} // namespace snap
