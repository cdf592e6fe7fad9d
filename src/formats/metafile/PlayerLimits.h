#pragma once

// Limits and numeric helpers of the metafile player.

#include <QPainterPath>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace snap::metafile {

inline constexpr int KMaxSaveDepth = 256;
inline constexpr int KMaxTextLength = 8192;
inline constexpr int KMaxFontPixels = 2048;
// Work one playing of a file may do, counted (not timed) so every playing ends the same way. A
// unit is about a nanosecond of this machine's drawing; the budget is what a repaint may take.
// Past it the rest of the file is skipped: the picture is drawn as far as the budget goes.
inline constexpr std::uint64_t KWorkBudget = 500'000'000;
inline constexpr std::uint64_t KRecordCost = 64;
inline constexpr std::uint64_t KPointCost = 128; // read and kept, any device
inline constexpr std::uint64_t KDecodeCost = 2;  // a decoded bitmap pixel
// On a device with pixels (the units per output pixel, or per pixel of a stroke's length):
inline constexpr double KBlitCost = 3; // scaled, as metafiles mostly are
inline constexpr double KFillCost = 0.5;
inline constexpr double KStrokeCost = 100; // antialiased lines cost far more than their area
inline constexpr double KGlyphCost = 4;    // glyphs are filled as outlines
// Each vertex of a stroke gets a join (and the ends caps) whose outline grows with the pen:
// per vertex, these per pixel of pen width and per square pixel of it.
inline constexpr double KJoinCost = 20;
inline constexpr double KJoinAreaCost = 0.02;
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
