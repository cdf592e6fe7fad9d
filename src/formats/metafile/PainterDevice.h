#pragma once

// Draws a metafile onto a QPainter: the screen, images and the printer (as vectors there).

#include <QPainter>

#include "formats/metafile/DrawDevice.h"

namespace snap::metafile {

class TPainterDevice : public TDrawDevice {
public:
    // Draws in the painter's current coordinates; the painter's state is restored afterwards.
    explicit TPainterDevice(QPainter& painter);
    ~TPainterDevice() override;

    QRectF PixelArea() const override { return pixelArea_; }
    void SetClip(const QPainterPath* clip) override;
    void SetRop(TRop rop) override;
    void FillPath(const QPainterPath& path, const QBrush& brush) override;
    void StrokePath(const QPainterPath& path, const QPen& pen) override;
    void DrawText(const TTextRun& run) override;
    void DrawImage(const QRectF& target, const QTransform& transform, const QImage& image,
                   const QRectF& source) override;

private:
    QPainter& painter_;
    QTransform base_;
    bool raster_ = false;
    bool nop_ = false;
    QRectF pixelArea_;
    // A bitmap drawn record after record is converted to the surface's format once.
    qint64 convertedKey_ = 0;
    QImage converted_;
};

} // namespace snap::metafile
