#include "toolkit/core/Log.h"

namespace snap {
// QtCriticalMsg as the default threshold keeps warnings quiet unless the rules ask for them.
Q_LOGGING_CATEGORY(lcCore, "snap.core", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcPlatform, "snap.platform", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcX11, "snap.x11", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcWayland, "snap.wayland", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcFormats, "snap.formats", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcToolkit, "snap.toolkit", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcCapture, "snap.capture", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcShell, "snap.shell", QtCriticalMsg)
} // namespace snap
