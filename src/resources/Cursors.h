#pragma once

#include <QCursor>

namespace snap {

// The program's own cursors by resource name: "CURSOR_1" (the pointing hand of the window
// picker) and "CURSOR_2" (the icon-sized square frame). Both are 32x32 monochrome with the hot
// spot at 0,0. Names compare case-insensitively; an unknown name gives the standard arrow, as a
// failed resource lookup leaves the default cursor in place.
QCursor LoadCursorResource(const char* name);

} // namespace snap
