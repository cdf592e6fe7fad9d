#pragma once

#include "formats/dib/Bmp.h"
#include "formats/graphics/Graphics.h"

#include <QImage>

namespace snap {

// A raster picture. A capture keeps the screen's pixels as they came (RGB32 or RGB16) and is
// written as 24-bit BMP; a loaded file remembers its depth, palette and masks and is written
// back in them.
class TBitmap : public TGraphic {
public:
    TBitmap() = default;
    explicit TBitmap(QImage image) : image_(std::move(image)) {}
    TBitmap(QImage image, TBmpLayout layout) : image_(std::move(image)), layout_(std::move(layout))
    {}

    const QImage& Image() const { return image_; }
    // bitCount 0 for pictures that did not come from a BMP file.
    const TBmpLayout& Layout() const { return layout_; }

    std::unique_ptr<TGraphic> Clone() const override;
    int Width() const override { return image_.width(); }
    int Height() const override { return image_.height(); }
    // Raises EInvalidGraphic("Bitmap image is not valid"); the bitmap is unchanged then.
    void LoadFromBytes(const QByteArray& bytes) override;
    QByteArray SaveToBytes(const QString& targetName) const override;
    // The same bytes, written as they are packed.
    void SaveToFile(const QString& path) const override;
    void Draw(QPainter& painter, const QRect& target) const override;
    void CopyToClipboard(QMimeData& data) const override;

private:
    QImage image_;
    TBmpLayout layout_;
};

} // namespace snap
