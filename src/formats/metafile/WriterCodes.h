#pragma once

// GDI codes for what a recording device is given, the same in both metafile formats.

#include <QBrush>
#include <QPen>
#include <QTransform>
#include <QtMath>
#include <cmath>
#include <cstdint>

#include "formats/metafile/DrawDevice.h"

namespace snap::metafile {

// HS_* of a Qt hatch, -1 for anything that is not one.
inline int HatchOf(Qt::BrushStyle s)
{
    switch (s) {
    case Qt::HorPattern:
        return 0;
    case Qt::VerPattern:
        return 1;
    case Qt::FDiagPattern:
        return 2;
    case Qt::BDiagPattern:
        return 3;
    case Qt::CrossPattern:
        return 4;
    case Qt::DiagCrossPattern:
        return 5;
    default:
        return -1;
    }
}

// PS_* dash style of a Qt pen style; solid for what GDI has no style for.
inline std::uint16_t PenStyleOf(Qt::PenStyle s)
{
    switch (s) {
    case Qt::DashLine:
        return 1;
    case Qt::DotLine:
        return 2;
    case Qt::DashDotLine:
        return 3;
    case Qt::DashDotDotLine:
        return 4;
    default:
        return 0;
    }
}

// R2_* mix mode of a device ROP.
inline std::uint16_t Rop2Of(TRop rop)
{
    static constexpr std::uint16_t codes[] = {13, 11, 6, 7, 9, 15, 4};
    return codes[static_cast<int>(rop)];
}

// Font escapement in tenths of a degree of a text run's transform.
inline int EscapementOf(const QTransform& t)
{
    return static_cast<int>(std::lround(qRadiansToDegrees(std::atan2(-t.m12(), t.m11())) * 10));
}

} // namespace snap::metafile
