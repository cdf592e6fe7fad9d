#pragma once

// Picks the window-system services for the session the program finds itself in: X11, a Wayland
// session (per compositor family, the desktop portal behind every direct path), or a null set
// that says what it cannot do.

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

// The compositor families of a Wayland session, each with its own services: sway (its IPC
// socket SWAYSOCK answers), another wlroots compositor (it offers wlroots' screen copy), KDE
// Plasma (KWin's screenshot interface has an owner on the session bus), GNOME (the shell has an
// owner), or another one. SNAP_WAYLAND_DIRECT=0 hides the direct paths: then every family reads
// the screen through the desktop portal and picks no windows.
enum class TWaylandFamily { Sway, Wlroots, KWin, Gnome, Other };
QString FamilyName(TWaylandFamily family);
// The family of this session, as the loader finds it (before any direct path is tried: a
// wlroots compositor other than sway shows itself by the screen copy it offers).
TWaylandFamily DetectWaylandFamily(bool offersScreenCopy);
// Whether SNAP_WAYLAND_DIRECT leaves the direct paths to the compositor in use.
bool WaylandDirectAllowed();

// What the services of a Wayland session can do: the screen always (directly or through the
// desktop portal); other programs' windows only where the family's locator is in use (else
// refused with a reason naming the desktop); no keys while another program has the focus.
TCapabilities WaylandCapabilities(TWaylandFamily family = TWaylandFamily::Other,
                                  bool windowPicking = false);

// The session the display server really is: "x11", "wayland" (XWayland or a native Wayland
// connection) or "none" (a Qt platform without a display server, such as offscreen).
QString DetectSession();

} // namespace snap
