#include "toolkit/forms/Image.h"

#include "formats/graphics/Bitmap.h"
#include "formats/graphics/DevicePixels.h"
#include "toolkit/forms/Forms.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace snap {

TImage::TImage(QWidget* parent) : QWidget(parent)
{
    picture_.OnChange = [this] {
        reduced_ = QImage();
        reducedZoom_ = 0;
        update();
    };
    // Every paint fills what it is given, so a scroll can move the pixels already shown.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void TImage::SetStretch(bool stretch)
{
    if (stretch == stretch_)
        return;
    stretch_ = stretch;
    update();
}

QSize TImage::ControlSize() const
{
    // An empty picture has no size to report, so the widget's real size stands in.
    if (AutoSize && !picture_.Empty())
        return QSize(picture_.Width(), picture_.Height());
    return size();
}

void TImage::SetOffset(const QPoint& offset)
{
    if (offset == offset_)
        return;
    const QPoint delta = offset - offset_;
    offset_ = offset;
    // A scroll moves what is shown and paints only the strip it uncovers; where a logical pixel
    // is not a whole number of device pixels, or a band's text would not move with it, the whole
    // is painted anew.
    const double ratio = devicePixelRatioF();
    if (!stretch_ && band_.isEmpty() && ratio == std::floor(ratio) &&
        std::abs(delta.x()) < width() && std::abs(delta.y()) < height())
        scroll(delta.x(), delta.y());
    else
        update();
}

void TImage::SetZoom(double zoom)
{
    if (!(zoom > 0) || !std::isfinite(zoom))
        zoom = 1.0;
    if (zoom == zoom_)
        return;
    zoom_ = zoom;
    update();
}

QRect TImage::BandArea() const
{
    if (band_.isEmpty())
        return {};
    const double ratio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
    const double unit = zoom_ / ratio;
    const QRect r(int(std::floor(band_.x() * unit)) + offset_.x(),
                  int(std::floor(band_.y() * unit)) + offset_.y(),
                  int(std::ceil(band_.width() * unit)) + 1,
                  int(std::ceil(band_.height() * unit)) + 1);
    const QFontMetrics fm = fontMetrics();
    const int boxHeight = fm.height() + 4 + 8;
    const int boxWidth = fm.horizontalAdvance(bandText_) + 16;
    // The edges either side, and the text below the band or above it.
    return r.adjusted(-4, -4 - boxHeight, std::max(4, boxWidth - r.width()), 4 + boxHeight);
}

void TImage::SetBand(const QRect& pixels, const QString& text)
{
    if (pixels == band_ && text == bandText_)
        return;
    update(BandArea());
    band_ = pixels;
    bandText_ = text;
    update(BandArea());
}

void TImage::SetHint(const QString& hint)
{
    hint_ = hint;
    setToolTip(GetShortHint(hint));
    setStatusTip(GetLongHint(hint));
}

void TImage::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().window());
    if (picture_.Empty())
        return;
    painter.setClipRect(event->rect());
    if (stretch_) {
        picture_.Draw(painter, rect());
        return;
    }
    const double ratio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
    // One picture pixel to one device pixel at any scale of the screen, on whole pixels.
    const QPoint at = PaintOnDevicePixels(painter, offset_);
    if (zoom_ == 1.0) {
        picture_.Draw(painter, QRect(at, QSize(picture_.Width(), picture_.Height())));
    } else {
        // The painter's origin moved to a whole device pixel: a pixel more either side.
        const QRectF exposed(QPointF(event->rect().topLeft()) * ratio,
                             QSizeF(event->rect().size()) * ratio);
        DrawZoomed(painter, at, exposed.toAlignedRect().adjusted(-1, -1, 1, 1));
    }
    if (!band_.isEmpty())
        DrawBand(painter, at, ratio);
}

void TImage::DrawBand(QPainter& painter, const QPoint& at, double ratio)
{
    // On the outer edges of its pixels, black under a white dash so it shows on any picture.
    const QRect pixels(
        at + QPoint(int(std::lround(band_.x() * zoom_)), int(std::lround(band_.y() * zoom_))),
        QSize(std::max(1, int(std::lround(band_.width() * zoom_))),
              std::max(1, int(std::lround(band_.height() * zoom_)))));
    const int line = std::max(1, int(std::lround(ratio)));
    const QRect outer = pixels.adjusted(-line, -line, line, line);
    painter.fillRect(QRect(outer.left(), outer.top(), outer.width(), line), Qt::black);
    painter.fillRect(QRect(outer.left(), outer.bottom() - line + 1, outer.width(), line),
                     Qt::black);
    painter.fillRect(QRect(outer.left(), outer.top(), line, outer.height()), Qt::black);
    painter.fillRect(QRect(outer.right() - line + 1, outer.top(), line, outer.height()), Qt::black);
    QPen dash(Qt::white, line, Qt::CustomDashLine);
    dash.setDashPattern({3, 3});
    painter.setPen(dash);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(outer).adjusted(line / 2.0, line / 2.0, -line / 2.0, -line / 2.0));

    // The text in the widget's own pixels, below the band, or above it near the bottom.
    painter.resetTransform();
    const QFontMetrics fm = fontMetrics();
    const QSizeF box(fm.horizontalAdvance(bandText_) + 8, fm.height() + 4);
    const double left = outer.left() / ratio;
    QRectF label(QPointF(left, outer.bottom() / ratio + 3), box);
    if (label.bottom() > height())
        label.moveBottom(outer.top() / ratio - 3);
    painter.fillRect(label, QColor(255, 255, 225));
    painter.setPen(Qt::black);
    painter.drawRect(label.adjusted(0, 0, -1, -1));
    painter.drawText(label, Qt::AlignCenter, bandText_);
}

void TImage::DrawZoomed(QPainter& painter, const QPoint& at, const QRect& exposedDevice)
{
    const auto* bitmap = dynamic_cast<const TBitmap*>(picture_.Graphic());
    const QSize size(picture_.Width(), picture_.Height());
    if (!bitmap || bitmap->Image().isNull()) {
        // Drawings are drawn anew at the size, so they stay sharp.
        picture_.Draw(painter, QRect(at, QSize(int(std::lround(size.width() * zoom_)),
                                               int(std::lround(size.height() * zoom_)))));
        return;
    }
    const QImage& image = bitmap->Image();
    if (zoom_ < 1.0) {
        // Each device pixel the mean of the pixels it covers, made once per zoom.
        if (reducedZoom_ != zoom_ || reduced_.isNull()) {
            reduced_ = image.scaled(std::max(1, int(std::lround(size.width() * zoom_))),
                                    std::max(1, int(std::lround(size.height() * zoom_))),
                                    Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            reducedZoom_ = zoom_;
        }
        painter.drawImage(at, reduced_);
        return;
    }
    // Only the picture pixels the exposed part shows, each a square of whole device pixels.
    const int z = int(std::lround(zoom_));
    const QRect wanted = exposedDevice.translated(-at);
    const int left = std::max(0, wanted.left() / z - 1);
    const int top = std::max(0, wanted.top() / z - 1);
    const int right = std::min(size.width() - 1, wanted.right() / z + 1);
    const int bottom = std::min(size.height() - 1, wanted.bottom() / z + 1);
    if (left > right || top > bottom)
        return;
    const QRect source(QPoint(left, top), QPoint(right, bottom));
    painter.drawImage(QRect(at + source.topLeft() * z, source.size() * z), image, source);
}

} // namespace snap
