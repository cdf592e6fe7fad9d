#pragma once

#include "formats/graphics/Graphics.h"

#include <QImage>

namespace snap {

// An icon (or cursor) file: its bytes kept exactly as read and written back unchanged; the
// chosen entry, with its mask or alpha, is what is drawn and measured.
class TIcon : public TGraphic {
public:
    TIcon() = default;

    const QByteArray& Bytes() const { return bytes_; }
    const QImage& Image() const { return image_; }

    std::unique_ptr<TGraphic> Clone() const override;
    int Width() const override { return image_.width(); }
    int Height() const override { return image_.height(); }
    // Raises EInvalidGraphic("Icon image is not valid"); the icon is unchanged then.
    void LoadFromBytes(const QByteArray& bytes) override;
    QByteArray SaveToBytes(const QString& targetName) const override;
    void Draw(QPainter& painter, const QRect& target) const override;
    // Raises EClipboardException("Clipboard does not support Icons").
    void CopyToClipboard(QMimeData& data) const override;

private:
    QByteArray bytes_;
    QImage image_;
};

} // namespace snap
