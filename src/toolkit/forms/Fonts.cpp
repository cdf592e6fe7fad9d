/*
 * Builds Arial fonts sized in pixels, independent of the screen's DPI.
 */
#include "toolkit/forms/Fonts.h"

namespace snap {

QFont ArialPx(int pixels, bool bold)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

} // namespace snap
