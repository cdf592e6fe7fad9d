#pragma once

// Limits and numeric helpers of the metafile player.

#include <QPainterPath>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace snap::metafile {

inline constexpr int KMaxSaveDepth = 256;
inline constexpr int KMaxTextLength = 8192;
inline constexpr int KMaxFontPixels = 2048;
// Output coordinates beyond this are clamped: the rasteriser works in fixed point.
inline constexpr qreal KCoordLimit = 4.0e6;

inline bool Finite(qreal v)
{
    return std::isfinite(v);
}

inline void ClampPath(QPainterPath& path)
{
    const QRectF b = path.controlPointRect();
    if (Finite(b.left()) && Finite(b.right()) && Finite(b.top()) && Finite(b.bottom()) &&
        b.left() > -KCoordLimit && b.top() > -KCoordLimit && b.right() < KCoordLimit &&
        b.bottom() < KCoordLimit)
        return;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        auto clamp = [](qreal v) {
            return Finite(v) ? std::clamp(v, -KCoordLimit, KCoordLimit) : 0.0;
        };
        path.setElementPositionAt(i, clamp(e.x), clamp(e.y));
    }
}

inline double LinearScale(const QTransform& t)
{
    const double det = std::abs(t.m11() * t.m22() - t.m12() * t.m21());
    return Finite(det) ? std::sqrt(det) : 0.0;
}

} // namespace snap::metafile
