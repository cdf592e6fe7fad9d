#pragma once

// Picks the window-system services for the session the program finds itself in: X11, a Wayland
// session (through the desktop portal), or a null set that says what it cannot do.

#include "platform/services/DisplayProbe.h"
#include "platform/services/PlatformServices.h"

namespace snap {

// Before the application object exists. Unless the user named a Qt platform, run on X when an X
// server answers (also XWayland: the program places its own windows and grabs the pointer for
// its overlays, which only X lets a client do), else natively on a Wayland socket that answers.
void ChooseQtPlatform(const TDisplayEnvironment& env);

// After the application object exists: the services for the display server Qt runs on, with
// their capabilities filled in.
TPlatformServices LoadPlatformServices();

// What the services of a Wayland session can do: the screen through the desktop portal, but no
// picking of other programs' windows and no keys while another program has the focus.
TCapabilities WaylandCapabilities();

// The session the display server really is: "x11", "wayland" (XWayland or a native Wayland
// connection) or "none" (a Qt platform without a display server, such as offscreen).
QString DetectSession();

} // namespace snap
