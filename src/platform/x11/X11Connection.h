#pragma once

// Access to Qt's own X connection and the few X facts every service needs.

#include <QByteArray>
#include <QList>
#include <QRect>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

class QWidget;

namespace snap::x11 {

// Qt's connection, or nullptr when the application does not run on the xcb platform.
xcb_connection_t* Connection();
// The root window of the default screen, 0 without a connection.
xcb_window_t Root();
xcb_screen_t* DefaultScreen();

// True when the X server is XWayland (its own extension "XWAYLAND", or its RandR outputs' names):
// there X cannot read the screen or other programs' windows. Asked of the server, never of the
// environment.
bool IsXWayland();
bool IsXWayland(xcb_connection_t* connection);

// Where the primary monitor lies in the root window, in device pixels.
QRect PrimaryGeometry();

xcb_atom_t Atom(const char* name);

// Replies freed with free().
template <typename T> using TReply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T> TReply<T> Reply(T* reply)
{
    return TReply<T>(reply, &std::free);
}

// A window's 32-bit property as a list (atoms, windows, cardinals); empty when absent.
QList<std::uint32_t> Property32(xcb_window_t window, xcb_atom_t property, xcb_atom_t type);

// The window manager's check window when one runs (a root property that a window manager left
// behind after it ended does not count), else 0.
xcb_window_t WindowManagerCheck();

// The native client window of a top-level widget, created when needed; 0 without X.
xcb_window_t ClientWindow(QWidget* widget);

} // namespace snap::x11
