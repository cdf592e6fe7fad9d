#pragma once

// The program's forms are laid out for Arial at exact pixel sizes.

#include <QFont>

namespace snap {

QFont ArialPx(int pixels, bool bold = false);

} // namespace snap
