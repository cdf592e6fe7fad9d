#pragma once

// What a screen reader meets where Qt's own accessibility falls short: the toolbar's overflow
// button (an unnamed check box), the status bar's size grip (a role AT-SPI calls "unknown") and
// top-level windows Qt reports as fillers.

#include <QString>

namespace snap {

// Installs the factory once; every later accessibility query sees it.
void InstallAccessibleFactory();

// A name to be spoken for a short identifier-like text: "SaveAs" -> "Save As".
QString SpokenName(const QString& text);

} // namespace snap
