/*
 * Holds the set of monitor rectangles a capture may touch and answers geometry questions against
 * it. Choose turns a setting and a monitor list into such a set; the clamps pull points into it,
 * and BlackOutside zeroes the image pixels that Outside finds uncovered. While limited_ is false,
 * points and images pass through unchanged.
 */
#include "capture/CaptureSpace.h"

#include <QRegion>
#include <algorithm>
#include <cstring>
#include <limits>

namespace snap {

// Limited even when no usable rectangle remains: Contains is then false for every point, the
// clamps return their input, and Outside returns all of r.
TCaptureSpace::TCaptureSpace(const QList<QRect>& monitors) : limited_(true)
{
    for (const QRect& m : monitors)
        if (!m.isEmpty()) {
            monitors_.append(m);
            bounds_ = bounds_.united(m);
        }
}

TCaptureSpace TCaptureSpace::Choose(TCaptureOn on, const QList<TMonitor>& monitors,
                                    const QPoint& pointer, const QSize& primarySize)
{
    auto primary = std::find_if(monitors.cbegin(), monitors.cend(),
                                [](const TMonitor& m) { return m.Primary; });
    // With no monitor flagged primary the first one stands in; an empty list falls back to
    // primarySize at the origin.
    if (primary == monitors.cend())
        primary = monitors.cbegin();
    if (primary == monitors.cend())
        return TCaptureSpace({QRect(QPoint(0, 0), primarySize)});
    switch (on) {
    case TCaptureOn::PrimaryMonitor:
        break;
    case TCaptureOn::MonitorUnderPointer:
        for (const TMonitor& m : monitors)
            if (m.Geometry.contains(pointer))
                return TCaptureSpace({m.Geometry});
        // A pointer on no monitor, such as in a gap between two, ends at the primary.
        break;
    case TCaptureOn::AllMonitors: {
        QList<QRect> all;
        for (const TMonitor& m : monitors)
            all.append(m.Geometry);
        return TCaptureSpace(all);
    }
    }
    return TCaptureSpace({primary->Geometry});
}

bool TCaptureSpace::Contains(const QPoint& p) const
{
    if (!limited_)
        return true;
    return std::any_of(monitors_.cbegin(), monitors_.cend(),
                       [&](const QRect& m) { return m.contains(p); });
}

// Nearest point over all monitors; on a tie the earlier one wins. QRect::right() is the last
// pixel, so for a width of 1920 from 0, edge 0 stops at 1919 and edge 1 at 1920, the exclusive end
// of a selection.
QPoint TCaptureSpace::Clamp(const QPoint& p, int edge) const
{
    if (!limited_ || monitors_.isEmpty())
        return p;
    QPoint best = p;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const QRect& m : monitors_) {
        const QPoint q(std::clamp(p.x(), m.left(), m.right() + edge),
                       std::clamp(p.y(), m.top(), m.bottom() + edge));
        // A pointer far off squares past 64 bits.
        const double dx = double(q.x()) - p.x();
        const double dy = double(q.y()) - p.y();
        const double distance = dx * dx + dy * dy;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = q;
        }
    }
    return best;
}

QPoint TCaptureSpace::ClampToEdge(const QPoint& p) const
{
    return Clamp(p, 1);
}

QPoint TCaptureSpace::ClampToPixel(const QPoint& p) const
{
    return Clamp(p, 0);
}

QList<QRect> TCaptureSpace::Outside(const QRect& r) const
{
    QList<QRect> out;
    if (!limited_ || r.isEmpty())
        return out;
    // Region subtraction leaves disjoint pieces, even where monitors overlap.
    QRegion rest(r);
    for (const QRect& m : monitors_)
        if (m.intersects(r))
            rest -= m;
    for (const QRect& piece : rest)
        out.append(piece);
    return out;
}

void TCaptureSpace::BlackOutside(QImage& image, const QRect& r) const
{
    const QList<QRect> outside = Outside(r);
    if (outside.isEmpty() || image.isNull())
        return;
    const int bytes = image.depth() / 8;
    for (const QRect& piece : outside) {
        // Image pixel (0, 0) is r's top left: with r starting at x 1900, a piece at 1920 begins in
        // column 20. The intersection keeps the memset inside the row.
        const QRect in = piece.translated(-r.topLeft()).intersected(image.rect());
        if (in.isEmpty())
            continue;
        for (int y = in.top(); y <= in.bottom(); ++y) {
            if (image.depth() % 8 == 0) {
                std::memset(image.scanLine(y) + std::size_t(in.left()) * std::size_t(bytes), 0,
                            std::size_t(in.width()) * std::size_t(bytes));
                continue;
            }
            // Pixels smaller than a byte share it with neighbours, so they are set singly, to
            // index 0.
            for (int x = in.left(); x <= in.right(); ++x)
                image.setPixel(x, y, 0);
        }
    }
}

} // namespace snap
