/*
 * Works out, before Qt loads a platform, whether it will find a plugin and a display server to
 * open windows with, and words the message when it will not. Arguments and environment are
 * gathered once into a TDisplayEnvironment, which the plugin scan and the two message makers read
 * instead of the process. The list from InstalledQtPlatforms feeds MissingPlatform and
 * MissingDisplay; an empty string from either means it has no objection. A start that fails in
 * spite of these checks is caught by TPlatformFailureExit, whose message handler keeps its
 * predecessor in a variable shared across the file.
 */
#include "platform/services/DisplayProbe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibrary>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace snap {

namespace {

// Qt's generic options take one dash or two.
QString Option(int argc, char** argv, const char* name)
{
    // Stops one short of the end because an option needs a value after it: a trailing "-platform"
    // counts as not given. With "--platform xcb" the second dash is skipped, the rest matches and
    // "xcb" is returned; the first match wins.
    for (int i = 1; i + 1 < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] == '-' && arg[1] == '-')
            ++arg;
        if (arg[0] == '-' && std::strcmp(arg + 1, name) == 0)
            return QString::fromLocal8Bit(argv[i + 1]);
    }
    return {};
}

enum class TNeeds { Nothing, X11, Wayland };

// A platform name may carry options after a colon ("xcb:nograb"); "wayland-egl" and friends are
// Wayland too.
TNeeds NeedsOf(const QString& platform)
{
    const QString name = platform.section(QLatin1Char(':'), 0, 0).trimmed();
    if (name == QLatin1String("xcb"))
        return TNeeds::X11;
    if (name.startsWith(QLatin1String("wayland")))
        return TNeeds::Wayland;
    // A name not recognised above counts as needing no display server, so MissingDisplay lets it
    // through rather than refuse it.
    return TNeeds::Nothing;
}

// Asked only after X11DisplayAnswers has failed, so a display that is set here is one that did not
// answer.
QString X11Finding(const TDisplayEnvironment& env)
{
    if (env.X11Display.isEmpty())
        return QStringLiteral("DISPLAY is not set");
    return QStringLiteral("no X server answers on DISPLAY \"%1\"").arg(env.X11Display);
}

QString WaylandFinding(const TDisplayEnvironment& env)
{
    if (env.WaylandDisplay.isEmpty())
        return QStringLiteral("WAYLAND_DISPLAY is not set");
    return QStringLiteral("no compositor listens on WAYLAND_DISPLAY \"%1\"")
        .arg(env.WaylandDisplay);
}

} // namespace

TDisplayEnvironment TDisplayEnvironment::FromProcess(int argc, char** argv)
{
    TDisplayEnvironment env;
    env.QtPlatform = Option(argc, argv, "platform");
    if (env.QtPlatform.isEmpty())
        env.QtPlatform = qEnvironmentVariable("QT_QPA_PLATFORM");
    env.X11Display = Option(argc, argv, "display");
    if (env.X11Display.isEmpty())
        env.X11Display = qEnvironmentVariable("DISPLAY");
    env.WaylandDisplay = qEnvironmentVariable("WAYLAND_DISPLAY");
    env.RuntimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");

    QString direct = Option(argc, argv, "platformpluginpath");
    if (direct.isEmpty())
        direct = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH");
    if (!direct.isEmpty())
        env.PlatformPluginFolders << direct;
    // Empty parts are dropped because an empty root would turn into the folder "/platforms" below.
    QStringList roots =
        qEnvironmentVariable("QT_PLUGIN_PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts);
    // The link in /proc gives the program's real folder without an application object, which does
    // not exist yet.
    roots << QLibraryInfo::path(QLibraryInfo::PluginsPath)
          << QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    for (const QString& root : roots)
        env.PlatformPluginFolders << root + QStringLiteral("/platforms");
    return env;
}

QStringList InstalledQtPlatforms(const TDisplayEnvironment& env)
{
    QStringList keys;
    for (const QString& folder : env.PlatformPluginFolders) {
        const QDir dir(folder);
        for (const QString& file : dir.entryList(QDir::Files)) {
            // Judged by the file name alone, so other files in the folder are passed over without
            // being opened.
            if (!QLibrary::isLibrary(file))
                continue;
            // Plugin metadata such as {"MetaData": {"Keys": ["xcb"]}} yields "xcb". A library
            // without it gives empty objects down the chain and adds nothing.
            const QJsonObject meta = QPluginLoader(dir.filePath(file)).metaData();
            const QJsonArray found = meta.value(QLatin1String("MetaData"))
                                         .toObject()
                                         .value(QLatin1String("Keys"))
                                         .toArray();
            // The same plugin may sit in several of the folders; its key is listed once, in the
            // order found.
            for (const QJsonValue& key : found)
                if (!key.toString().isEmpty() && !keys.contains(key.toString()))
                    keys << key.toString();
        }
    }
    return keys;
}

QString MissingPlatform(const TDisplayEnvironment& env, const QStringList& installed)
{
    const QStringList forced = env.QtPlatform.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (forced.isEmpty() || installed.isEmpty())
        return {};
    // Qt takes the names in any letter case, and options after a colon.
    for (const QString& platform : forced) {
        // One installed name is enough, since Qt goes through the list in turn: for
        // "foo;xcb:nograb" with xcb installed, the second entry is cut to "xcb" and nothing is
        // reported.
        if (installed.contains(platform.section(QLatin1Char(':'), 0, 0).trimmed(),
                               Qt::CaseInsensitive))
            return {};
    }
    QStringList sorted = installed;
    sorted.sort();
    return QStringLiteral("Snapholme32 Lite cannot start: it needs a Qt platform to show its "
                          "windows on, and the one asked for, \"%1\" (QT_QPA_PLATFORM or "
                          "-platform), is not installed. Installed: %2.\n"
                          "Leave QT_QPA_PLATFORM unset to use the desktop's display, or set it "
                          "to one of those.")
        .arg(env.QtPlatform, sorted.join(QStringLiteral(", ")));
}

namespace {

// A message handler is a plain function without a context of its own, so the one it replaced is
// kept here. That allows one installed TPlatformFailureExit at a time: a second would store
// ExitOnFatal as its own predecessor, and passing a message on would never end.
QtMessageHandler previousHandler = nullptr;

void ExitOnFatal(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtFatalMsg) {
        // Null for the moment between installing the handler and storing its predecessor; a
        // message arriving then is printed in Qt's format.
        if (previousHandler)
            previousHandler(type, context, message);
        else
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
        return;
    }
    std::fprintf(stderr,
                 "Snapholme32 Lite cannot start: no Qt platform could be opened to show its "
                 "windows on.\nQt says: %s\n",
                 qPrintable(message));
    // The exit below runs no destructors or exit handlers and need not flush streams, so the text
    // is pushed out first.
    std::fflush(stderr);
    // Qt would abort next, with a core dump: nothing of the program has run yet to save.
    std::_Exit(1);
}

} // namespace

TPlatformFailureExit::TPlatformFailureExit()
{
    previousHandler = qInstallMessageHandler(&ExitOnFatal);
    installed_ = true;
}

void TPlatformFailureExit::Release()
{
    // The destructor calls this again after an early Release; without the flag, that second call
    // would replace whatever handler had been installed since.
    if (!installed_)
        return;
    qInstallMessageHandler(previousHandler);
    previousHandler = nullptr;
    installed_ = false;
}

bool X11DisplayAnswers(const QString& display)
{
    // xcb takes an empty name to mean the DISPLAY variable, which would answer for a display the
    // caller did not give.
    if (display.isEmpty())
        return false;
    xcb_connection_t* c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    // A failed connect still returns a connection object that carries the error, so it has to be
    // asked, and disconnected as well.
    const bool ok = c && !xcb_connection_has_error(c);
    if (c)
        xcb_disconnect(c);
    return ok;
}

bool WaylandSocketListens(const QString& name, const QString& runtimeDir)
{
    if (name.isEmpty())
        return false;
    QString path = name;
    // "wayland-0" with "/run/user/1000" becomes "/run/user/1000/wayland-0"; an absolute name is
    // used as it is and needs no runtime folder.
    if (!QDir::isAbsolutePath(path)) {
        if (runtimeDir.isEmpty())
            return false;
        path = runtimeDir + QLatin1Char('/') + name;
    }
    const QByteArray encoded = QFile::encodeName(path);
    sockaddr_un address{};
    // A path that exactly fills sun_path is refused too, as it would leave no room for the closing
    // zero byte, which comes from the zeroed address.
    if (encoded.size() >= static_cast<qsizetype>(sizeof address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, encoded.constData(), static_cast<std::size_t>(encoded.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Connecting tells a live compositor from a socket file left behind by one that has ended.
    // Nothing is sent before the socket is closed.
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

QString MissingDisplay(const TDisplayEnvironment& env, const QStringList& installed)
{
    // Qt tries the platforms of a forced list in turn: one that can start is enough. One that
    // is not installed is passed over, as Qt does.
    const QStringList forced = env.QtPlatform.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    bool tryX11 = forced.isEmpty();
    bool tryWayland = forced.isEmpty();
    for (const QString& platform : forced) {
        if (!installed.isEmpty() &&
            !installed.contains(platform.section(QLatin1Char(':'), 0, 0).trimmed(),
                                Qt::CaseInsensitive))
            continue;
        switch (NeedsOf(platform)) {
        case TNeeds::Nothing:
            // One such platform settles it wherever it stands in the list: "xcb;offscreen" passes
            // without a connection to X being tried.
            return {};
        case TNeeds::X11:
            tryX11 = true;
            break;
        case TNeeds::Wayland:
            tryWayland = true;
            break;
        }
    }
    if (!tryX11 && !tryWayland)
        return {}; // none of them is installed: MissingPlatform's to say
    // Servers are contacted only after the whole list has been read, and the Wayland socket only
    // if X did not answer.
    if (tryX11 && X11DisplayAnswers(env.X11Display))
        return {};
    if (tryWayland && WaylandSocketListens(env.WaylandDisplay, env.RuntimeDir))
        return {};

    QString needs;
    QStringList found;
    // Both are named when nothing is forced or when the list holds both kinds. With "xcb" forced
    // and DISPLAY unset, the message asks for an X11 display and gives "DISPLAY is not set" as the
    // finding.
    if (tryX11 && tryWayland) {
        needs = QStringLiteral("an X11 display or a Wayland display");
        found << X11Finding(env) << WaylandFinding(env);
    } else if (tryX11) {
        needs = QStringLiteral("an X11 display (the Qt platform \"%1\" is asked for)")
                    .arg(env.QtPlatform);
        found << X11Finding(env);
    } else {
        needs = QStringLiteral("a Wayland display (the Qt platform \"%1\" is asked for)")
                    .arg(env.QtPlatform);
        found << WaylandFinding(env);
    }
    return QStringLiteral("Snapholme32 Lite cannot start: it needs %1 to show its windows on, "
                          "and finds none: %2.\n"
                          "Start it from a desktop session, or set DISPLAY to a running X "
                          "server or WAYLAND_DISPLAY to a running compositor's socket.")
        .arg(needs, found.join(QStringLiteral("; ")));
}

} // namespace snap
