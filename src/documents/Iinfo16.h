#pragma once

// The palette notices for a display of 16 or 256 colours. Qt cannot paint on such a display, so
// the program gives the notice on its error output and ends, instead of showing it in a form.

#include <QStringList>

namespace snap {

// The 16-colour notice, line by line.
QStringList PaletteInfo16Lines();
inline QString PaletteInfo16Text()
{
    return PaletteInfo16Lines().join(QLatin1Char('\n'));
}

} // namespace snap
