#pragma once

#include <QStringList>

namespace snap {

// The 256-colour notice, line by line (see Iinfo16.h).
QStringList PaletteInfo256Lines();
inline QString PaletteInfo256Text()
{
    return PaletteInfo256Lines().join(QLatin1Char('\n'));
}

} // namespace snap
