#pragma once

#include "platform/services/PlatformServices.h"

namespace snap {

// The real services over Qt's xcb platform, able to do everything on an X11 session. On another
// platform they still construct: screen reads then raise a clear error, hot keys are refused and
// the window manager is absent.
TPlatformServices MakeX11Services();

} // namespace snap
