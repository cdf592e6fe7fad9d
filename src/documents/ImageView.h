#pragma once

// The rules of an image window's view, kept apart from the window so they can be checked
// alone: the zoom steps, where a picture pixel lies on the screen and back, and the texts that
// read positions, colours and sizes in the rulers' unit.

#include "toolkit/rulers/RulerU.h"

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRgb>
#include <QSize>
#include <QString>
#include <optional>

namespace snap {

// Zoom in powers of two, from 1/8 to 32 device pixels per picture pixel.
class TZoom {
public:
    static constexpr int kMinExponent = -3;
    static constexpr int kMaxExponent = 5;

    int Exponent() const { return exponent_; }
    // Device pixels per picture pixel.
    double Factor() const;
    bool Actual() const { return exponent_ == 0; }
    // False when already at the end of the steps.
    bool In();
    bool Out();
    void Reset() { exponent_ = 0; }

private:
    int exponent_ = 0;
};

// Where a picture stands on a window's device pixels: its first pixel's top-left corner at
// `origin` (the window's logical pixels, as laid out), each picture pixel `zoom` device pixels
// wide, `ratio` device pixels to a logical one. The picture's corner is put on the device pixel
// nearest it, as it is painted.
struct TViewMapping {
    QPointF origin;
    double ratio = 1.0;
    double zoom = 1.0;
    QSize picture;

    // The device pixel of the window the picture starts on.
    QPoint OriginDevice() const;
    // The picture pixel under a point in the window's logical pixels; none off the picture.
    std::optional<QPoint> PixelAt(const QPointF& windowPoint) const;
    // The picture pixel nearest the point: on the picture's edge when the point is past it.
    QPoint PixelNear(const QPointF& windowPoint) const;
    // The device pixels of the window a picture pixel covers (its first one, at zoom below 1).
    QRect DeviceRect(const QPoint& pixel) const;
};

// A length of picture pixels in a ruler unit: whole pixels, or inches and centimetres to two
// decimals at the ruler's dots per inch (rounded half up).
QString RulerLength(int pixels, TRulerUnits units, int pixelsPerInch = 96);
// "px", "in" (also for decimal inches) or "cm".
QString RulerUnitName(TRulerUnits units);
// "x 312  y 88 px  #C0C0C0": a picture pixel's place and colour.
QString ReadoutText(const QPoint& pixel, QRgb colour, TRulerUnits units, int pixelsPerInch = 96);
// "120 x 45 px": the size of a measured rectangle.
QString MeasureText(const QSize& size, TRulerUnits units, int pixelsPerInch = 96);

// A measuring band dragged over a picture: every picture pixel from the press to the pointer,
// both included, kept on the picture.
class TMeasureBand {
public:
    void Start(const QPoint& pixel, const QSize& picture);
    void MoveTo(const QPoint& pixel);
    void Clear() { active_ = false; }
    bool Active() const { return active_; }
    QRect Pixels() const;

private:
    QPoint anchor_;
    QPoint current_;
    QSize picture_;
    bool active_ = false;
};

// The scroll position that keeps the picture point under `anchor` (logical pixels from the
// view's corner) where it is when the zoom goes from `before` to `after`.
int ScrollForZoom(int scroll, int anchor, double before, double after);

} // namespace snap
