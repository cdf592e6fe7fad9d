#include "formats/metafile/PainterDevice.h"

#include <QPaintDevice>
#include <QPainterPathStroker>
#include <cmath>

namespace snap::metafile {

namespace {

// Past this many dashes a dashed line is drawn solid: the dash stroker's work grows with the
// line's length and a hostile file can make that length enormous.
constexpr qreal KMaxDashes = 20000;

qreal PathLength(const QPainterPath& path)
{
    qreal len = 0;
    for (const QPolygonF& poly : path.toSubpathPolygons())
        for (int i = 1; i < poly.size(); ++i)
            len += std::hypot(poly[i].x() - poly[i - 1].x(), poly[i].y() - poly[i - 1].y());
    return len;
}

} // namespace

TPainterDevice::TPainterDevice(QPainter& painter) : painter_(painter)
{
    painter_.save();
    base_ = painter_.worldTransform();
    const QPaintDevice* dev = painter_.device();
    raster_ = dev && (dev->devType() == QInternal::Image || dev->devType() == QInternal::Pixmap ||
                      dev->devType() == QInternal::Widget);
    // What the painter may still change: its clip (a repaint's region) and its device.
    if (dev && dev->width() > 0 && dev->height() > 0 && base_.isInvertible()) {
        pixelArea_ = base_.inverted().mapRect(QRectF(0, 0, dev->width(), dev->height()));
        if (painter_.hasClipping())
            pixelArea_ = pixelArea_.intersected(painter_.clipBoundingRect());
        if (pixelArea_.isEmpty())
            pixelArea_ = QRectF(0, 0, 1, 1); // still a device with pixels
    }
    painter_.setRenderHint(QPainter::Antialiasing, true);
    painter_.setRenderHint(QPainter::TextAntialiasing, true);
    painter_.setRenderHint(QPainter::LosslessImageRendering, true);
}

TPainterDevice::~TPainterDevice()
{
    painter_.restore();
}

void TPainterDevice::SetClip(const QPainterPath* clip)
{
    painter_.setWorldTransform(base_);
    if (clip)
        painter_.setClipPath(*clip, Qt::ReplaceClip);
    else
        painter_.setClipping(false);
}

void TPainterDevice::SetRop(TRop rop)
{
    nop_ = false;
    if (!raster_) {
        // Vector devices know no raster operations; inverting ones would only smear.
        nop_ = rop == TRop::Not || rop == TRop::Xor;
        painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
        return;
    }
    switch (rop) {
    case TRop::Not:
        painter_.setCompositionMode(QPainter::RasterOp_NotDestination);
        break;
    case TRop::Xor:
        painter_.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        break;
    case TRop::And:
        painter_.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        break;
    case TRop::Or:
        painter_.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
        break;
    case TRop::NotCopy:
        painter_.setCompositionMode(QPainter::RasterOp_NotSource);
        break;
    case TRop::Nop:
        nop_ = true;
        break;
    default:
        painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
    }
    // Raster operations work on whole pixels.
    painter_.setRenderHint(QPainter::Antialiasing, rop == TRop::Copy);
}

void TPainterDevice::FillPath(const QPainterPath& path, const QBrush& brush)
{
    if (nop_)
        return;
    painter_.setWorldTransform(base_);
    painter_.fillPath(path, brush);
}

void TPainterDevice::StrokePath(const QPainterPath& path, const QPen& penIn)
{
    if (nop_)
        return;
    QPen pen = penIn;
    if (pen.style() != Qt::SolidLine) {
        qreal pattern = 0;
        for (qreal d : pen.dashPattern())
            pattern += d;
        const qreal unit = std::max<qreal>(pen.widthF(), 1) * std::max<qreal>(pattern, 1);
        if (PathLength(path) / unit > KMaxDashes)
            pen.setStyle(Qt::SolidLine);
    }
    painter_.setWorldTransform(base_);
    painter_.strokePath(path, pen);
}

void TPainterDevice::DrawText(const TTextRun& run)
{
    if (nop_)
        return;
    const QTransform t = run.transform * base_;
    const qreal scale = std::sqrt(std::abs(t.determinant()));
    const qreal pixels = run.font.pixelSize() * scale;
    if (!std::isfinite(pixels) || pixels > 1.0e5)
        return; // far larger than any surface
    // Glyphs go as outlines: under the transforms metafiles carry, Qt 6.4's glyph cache can
    // fail an allocation and then crash (found by fuzzing); outlines have no such cache.
    painter_.setWorldTransform(t);
    painter_.setFont(run.font);
    painter_.setPen(run.color);
    auto draw = [&](qreal x, const QString& s) {
        QPainterPath path;
        path.addText(QPointF(x, 0), run.font, s);
        painter_.fillPath(path, run.color);
    };
    if (run.advances.empty()) {
        draw(run.x, run.text);
        return;
    }
    qreal x = run.x;
    for (qsizetype i = 0; i < run.text.size(); ++i) {
        // Keep surrogate pairs together.
        const bool pair = run.text.at(i).isHighSurrogate() && i + 1 < run.text.size();
        draw(x, run.text.mid(i, pair ? 2 : 1));
        x += run.advances[static_cast<std::size_t>(i)];
        if (pair) {
            ++i;
            if (static_cast<std::size_t>(i) < run.advances.size())
                x += run.advances[static_cast<std::size_t>(i)];
        }
    }
}

void TPainterDevice::DrawImage(const QRectF& target, const QTransform& transform,
                               const QImage& image, const QRectF& source)
{
    if (nop_)
        return;
    painter_.setWorldTransform(transform * base_);
    // Bitmaps have hard edges, as GDI draws them; antialiasing a turned one costs Qt's
    // rasteriser far more than its area (seconds for a long sliver).
    const bool antialiased = painter_.testRenderHint(QPainter::Antialiasing);
    painter_.setRenderHint(QPainter::Antialiasing, false);
    const QImage* drawn = &image;
    if (raster_ && image.format() != QImage::Format_ARGB32_Premultiplied &&
        image.format() != QImage::Format_RGB32) {
        if (image.cacheKey() != convertedKey_) {
            converted_ =
                image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                              : QImage::Format_RGB32);
            convertedKey_ = image.cacheKey();
        }
        drawn = &converted_;
    }
    painter_.drawImage(target, *drawn, source);
    painter_.setRenderHint(QPainter::Antialiasing, antialiased);
}

} // namespace snap::metafile
