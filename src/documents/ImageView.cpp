/*
 * Does the arithmetic behind a zoomable picture view, with no widgets involved. Points go from
 * logical window pixels to device pixels and then, less the picture's origin and divided by the
 * zoom, to picture pixels. The pixels found can feed the text builders, which share one length
 * formatter, or the measuring band, which keeps its own clamped corners. A separate function works
 * out the new scroll position after a zoom step.
 */
#include "documents/ImageView.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace snap {

double TZoom::Factor() const
{
    return std::ldexp(1.0, exponent_);
}

bool TZoom::In()
{
    if (exponent_ >= kMaxExponent)
        return false;
    ++exponent_;
    return true;
}

bool TZoom::Out()
{
    if (exponent_ <= kMinExponent)
        return false;
    --exponent_;
    return true;
}

QPoint TViewMapping::OriginDevice() const
{
    return QPoint(int(std::lround(origin.x() * ratio)), int(std::lround(origin.y() * ratio)));
}

namespace {

// The picture column (or row) under a point, unbounded.
double PictureAt(const TViewMapping& m, double logical, int originDevice)
{
    // The negated tests also catch NaN. The -1 counts as off the picture in PixelAt and is clamped
    // to pixel 0 in PixelNear.
    if (!(m.ratio > 0) || !(m.zoom > 0) || !std::isfinite(logical))
        return -1;
    // The device pixel the point lies in; a pointer reports whole device pixels, which the
    // division by the ratio may put a hair before.
    const double device = std::floor(logical * m.ratio + 1e-6);
    // Floor, unlike a cast, keeps points just before the picture negative: at zoom 2, one device
    // pixel left of the origin gives -1, not 0.
    return std::floor((device - originDevice) / m.zoom + 1e-9);
}

} // namespace

std::optional<QPoint> TViewMapping::PixelAt(const QPointF& windowPoint) const
{
    const QPoint o = OriginDevice();
    const double x = PictureAt(*this, windowPoint.x(), o.x());
    const double y = PictureAt(*this, windowPoint.y(), o.y());
    // Bounds are tested on the doubles, so the casts below get values that fit an int.
    if (x < 0 || y < 0 || x >= picture.width() || y >= picture.height())
        return std::nullopt;
    return QPoint(int(x), int(y));
}

QPoint TViewMapping::PixelNear(const QPointF& windowPoint) const
{
    const QPoint o = OriginDevice();
    // The upper bound is held at 0 for an empty picture, since std::clamp needs its limits in
    // order.
    auto clamp = [](double v, int size) {
        return int(std::clamp(v, 0.0, double(std::max(0, size - 1))));
    };
    return QPoint(clamp(PictureAt(*this, windowPoint.x(), o.x()), picture.width()),
                  clamp(PictureAt(*this, windowPoint.y(), o.y()), picture.height()));
}

QRect TViewMapping::DeviceRect(const QPoint& pixel) const
{
    const QPoint o = OriginDevice();
    // At zoom 1/8 the side would round to 0, so it is raised to one device pixel.
    const int side = std::max(1, int(std::lround(zoom)));
    return QRect(o.x() + int(std::lround(pixel.x() * zoom)),
                 o.y() + int(std::lround(pixel.y() * zoom)), side, side);
}

QString RulerUnitName(TRulerUnits units)
{
    switch (units) {
    case TRulerUnits::ruPixels:
        return QStringLiteral("px");
    case TRulerUnits::ruInches:
    case TRulerUnits::ruDecInches:
        return QStringLiteral("in");
    case TRulerUnits::ruCentims:
        break;
    }
    return QStringLiteral("cm");
}

QString RulerLength(int pixels, TRulerUnits units, int pixelsPerInch)
{
    if (units == TRulerUnits::ruPixels)
        return QString::number(pixels);
    const std::int64_t ppi = std::max(1, pixelsPerInch);
    // Hundredths in whole numbers, so 8.255 is 8.26 and not whatever the binary makes of it.
    const std::int64_t per = units == TRulerUnits::ruCentims ? 254 : 100;
    // Doubling allows half up rounding in integers: 312 pixels at 96 per inch in centimetres give
    // (158496 + 96) / 192 = 826, shown as 8.26.
    const std::int64_t twice = 2 * std::int64_t(std::abs(pixels)) * per;
    const std::int64_t hundredths = (twice + ppi) / (2 * ppi);
    // A negative length that rounds to zero is shown as 0.00, without a sign.
    const QString sign = pixels < 0 && hundredths > 0 ? QStringLiteral("-") : QString();
    return sign + QStringLiteral("%1.%2")
                      .arg(hundredths / 100)
                      .arg(int(hundredths % 100), 2, 10, QLatin1Char('0'));
}

QString ReadoutText(const QPoint& pixel, QRgb colour, TRulerUnits units, int pixelsPerInch)
{
    return QStringLiteral("x %1  y %2 %3  #%4")
        .arg(RulerLength(pixel.x(), units, pixelsPerInch),
             RulerLength(pixel.y(), units, pixelsPerInch), RulerUnitName(units),
             QStringLiteral("%1").arg(colour & 0xffffffu, 6, 16, QLatin1Char('0')).toUpper());
}

QString MeasureText(const QSize& size, TRulerUnits units, int pixelsPerInch)
{
    return QStringLiteral("%1 x %2 %3")
        .arg(RulerLength(size.width(), units, pixelsPerInch),
             RulerLength(size.height(), units, pixelsPerInch), RulerUnitName(units));
}

void TMeasureBand::Start(const QPoint& pixel, const QSize& picture)
{
    picture_ = picture;
    active_ = !picture.isEmpty();
    anchor_ = current_ = pixel;
    // MoveTo clamps against picture_, so that is set first; the clamped result then becomes the
    // anchor too.
    MoveTo(pixel);
    anchor_ = current_;
}

void TMeasureBand::MoveTo(const QPoint& pixel)
{
    current_ = QPoint(std::clamp(pixel.x(), 0, std::max(0, picture_.width() - 1)),
                      std::clamp(pixel.y(), 0, std::max(0, picture_.height() - 1)));
}

QRect TMeasureBand::Pixels() const
{
    if (!active_)
        return {};
    // Sorting the corners lets the drag run in any direction. Both corners count: from column 5
    // back to 2 is 4 wide.
    return QRect(QPoint(std::min(anchor_.x(), current_.x()), std::min(anchor_.y(), current_.y())),
                 QPoint(std::max(anchor_.x(), current_.x()), std::max(anchor_.y(), current_.y())));
}

int ScrollForZoom(int scroll, int anchor, double before, double after)
{
    if (!(before > 0) || !(after > 0))
        return scroll;
    // With scroll 100, anchor 50 and zoom 1 to 2, the point at 150 moves to 300, so the scroll
    // becomes 250.
    const double picture = (double(scroll) + anchor) / before;
    const double next = std::round(picture * after - anchor);
    return int(std::clamp(next, 0.0, double(INT32_MAX / 2)));
}

} // namespace snap
