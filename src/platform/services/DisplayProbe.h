#pragma once

// Before any Qt platform is loaded: is there a display server to show windows on at all? Qt's
// own answer to "none" is an abort with a message about reinstalling, so the program asks first
// and says what it needs.

#include <QString>
#include <QStringList>

namespace snap {

// What the start-up probe looks at, taken from the process or built by a test.
struct TDisplayEnvironment {
    QString QtPlatform;     // -platform argument, else QT_QPA_PLATFORM; empty: Qt's default
    QString X11Display;     // -display argument, else DISPLAY
    QString WaylandDisplay; // WAYLAND_DISPLAY: a socket name in XDG_RUNTIME_DIR or a path
    QString RuntimeDir;     // XDG_RUNTIME_DIR
    static TDisplayEnvironment FromProcess(int argc, char** argv);
};

// True when an X server accepts a connection on display (a DISPLAY value).
bool X11DisplayAnswers(const QString& display);
// True when a compositor listens on the Wayland socket that name and runtimeDir give.
bool WaylandSocketListens(const QString& name, const QString& runtimeDir);

// Empty when a Qt platform can start here: an X display or a Wayland socket answers, or a Qt
// platform that needs no display server (offscreen, minimal, ...) is forced. Otherwise the
// message for standard error, naming what the program needs and what it found.
QString MissingDisplay(const TDisplayEnvironment& env);

} // namespace snap
