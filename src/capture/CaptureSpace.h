#pragma once

// What one capture covers: the monitors its setting chose when it started, in device pixels
// from the primary monitor's top-left. The overlays cover the monitors' bounding box; a press off
// the monitors starts nothing and a drag stops at their edges; a grab is black wherever none of
// the monitors is.

#include "platform/services/PlatformServices.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace snap {

class TCaptureSpace {
public:
    // Everywhere: no monitor limits anything.
    TCaptureSpace() = default;
    // Just these monitors (empty ones count for nothing).
    explicit TCaptureSpace(const QList<QRect>& monitors);

    // The monitors the setting takes: the primary; the one under the pointer (the primary when
    // the pointer is on none); or all of them. Without a list, the primary is primarySize at
    // the origin.
    static TCaptureSpace Choose(TCaptureOn on, const QList<TMonitor>& monitors,
                                const QPoint& pointer, const QSize& primarySize);

    bool Limited() const { return limited_; }
    const QList<QRect>& Monitors() const { return monitors_; }
    // The bounding box of the monitors; empty when there are none or there are no limits.
    QRect Bounds() const { return bounds_; }

    // Whether the pixel at p is on one of the monitors.
    bool Contains(const QPoint& p) const;
    // The point nearest p on the monitors with their right and bottom edges (exclusive) taken in:
    // where the corner of a band dragged off the monitors stops.
    QPoint ClampToEdge(const QPoint& p) const;
    // The pixel of the monitors nearest p.
    QPoint ClampToPixel(const QPoint& p) const;
    // The parts of r that lie on none of the monitors, disjoint.
    QList<QRect> Outside(const QRect& r) const;
    // Sets the pixels of image (which holds r) that lie on none of the monitors to 0, as a grab
    // off the screen has them.
    void BlackOutside(QImage& image, const QRect& r) const;

private:
    QPoint Clamp(const QPoint& p, int edge) const;

    bool limited_ = false;
    QList<QRect> monitors_;
    QRect bounds_;
};

} // namespace snap
