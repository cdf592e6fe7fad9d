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
    // Where Qt looks for its platform plugins: -platformpluginpath, else
    // QT_QPA_PLATFORM_PLUGIN_PATH, first; then the "platforms" folders of QT_PLUGIN_PATH, of
    // Qt's own plugin folder and of the program's folder.
    QStringList PlatformPluginFolders;
    static TDisplayEnvironment FromProcess(int argc, char** argv);
};

// The names of the Qt platforms installed in env's plugin folders, read from each plugin's
// metadata without loading it.
QStringList InstalledQtPlatforms(const TDisplayEnvironment& env);

// Empty unless a Qt platform is forced and none of the forced ones is installed (Qt would
// abort); then the message for standard error, naming the installed ones. An empty list of
// installed platforms means they could not be found, and Qt is left to try.
QString MissingPlatform(const TDisplayEnvironment& env, const QStringList& installed);

// While it lives, a fatal error of Qt (a platform that is there but will not start, say) ends
// the program with its own message and a failure status instead of Qt's abort. Meant for the
// making of the application object only.
class TPlatformFailureExit {
public:
    TPlatformFailureExit();
    ~TPlatformFailureExit() { Release(); }
    TPlatformFailureExit(const TPlatformFailureExit&) = delete;
    TPlatformFailureExit& operator=(const TPlatformFailureExit&) = delete;
    void Release();

private:
    bool installed_ = false;
};

// True when an X server accepts a connection on display (a DISPLAY value).
bool X11DisplayAnswers(const QString& display);
// True when a compositor listens on the Wayland socket that name and runtimeDir give.
bool WaylandSocketListens(const QString& name, const QString& runtimeDir);

// Empty when a Qt platform can start here: an X display or a Wayland socket answers, or a Qt
// platform that needs no display server (offscreen, minimal, ...) is forced. Otherwise the
// message for standard error, naming what the program needs and what it found.
// Forced platforms that installed does not name are passed over (an empty list: all count).
QString MissingDisplay(const TDisplayEnvironment& env, const QStringList& installed = {});

} // namespace snap
