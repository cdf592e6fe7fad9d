#pragma once

// One logging category per layer. Warnings are off by default; turn them on with
// QT_LOGGING_RULES="snap.*.warning=true" (or one layer, e.g. "snap.x11.warning=true").

#include <QLoggingCategory>

namespace snap {
Q_DECLARE_LOGGING_CATEGORY(lcCore)     // snap.core: files, settings
Q_DECLARE_LOGGING_CATEGORY(lcPlatform) // snap.platform: the service loader
Q_DECLARE_LOGGING_CATEGORY(lcX11)      // snap.x11
Q_DECLARE_LOGGING_CATEGORY(lcWayland)  // snap.wayland: the desktop portal
Q_DECLARE_LOGGING_CATEGORY(lcFormats)  // snap.formats: bitmaps, icons, metafiles
Q_DECLARE_LOGGING_CATEGORY(lcToolkit)  // snap.toolkit: forms, toolbars, components
Q_DECLARE_LOGGING_CATEGORY(lcCapture)  // snap.capture
Q_DECLARE_LOGGING_CATEGORY(lcShell)    // snap.shell: the main window and the program
} // namespace snap
