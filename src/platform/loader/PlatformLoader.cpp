#include "platform/loader/PlatformLoader.h"

#include "platform/services/NullServices.h"
#include "platform/wayland/PortalScreenReader.h"
#include "platform/x11/SystemInfo.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Services.h"
#include "toolkit/core/Log.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace snap {

namespace {

bool XServerAnswers()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const bool ok = c && !xcb_connection_has_error(c);
    if (c)
        xcb_disconnect(c);
    return ok;
}

QString WindowRefusal()
{
    return QStringLiteral(
        "Capture Window or Control is not available in a Wayland session: Wayland does not tell "
        "a program where other programs' windows are. Use Capture Area to select the window");
}

// The screen through the desktop portal; the program's own windows through X where it runs on
// XWayland, else the null set's.
TPlatformServices MakeWaylandServices(bool onX)
{
    TPlatformServices services =
        onX ? MakeX11Services()
            : MakeNullServices(QStringLiteral("wayland"), QStringLiteral("unused"));
    services.Screen = std::make_shared<TPortalScreenReader>();
    TCapabilities& caps = services.Capabilities;
    caps = TCapabilities();
    caps.Session = QStringLiteral("wayland");
    // Keys reach the program only while it has the focus (through XWayland's grabs or the
    // menu short cuts).
    caps.GlobalHotKeys = false;
    caps.CaptureRefusal[static_cast<int>(TCaptureKind::Window)] = WindowRefusal();
    return services;
}

} // namespace

bool WaylandSocketAnswers()
{
    QString name = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (name.isEmpty())
        return false;
    if (!QDir::isAbsolutePath(name)) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return false;
        name = runtime + QLatin1Char('/') + name;
    }
    const QByteArray path = QFile::encodeName(name);
    sockaddr_un address{};
    if (path.size() >= static_cast<qsizetype>(sizeof address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

void ChooseQtPlatform()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    if (XServerAnswers())
        qputenv("QT_QPA_PLATFORM", "xcb");
    else if (WaylandSocketAnswers())
        qputenv("QT_QPA_PLATFORM", "wayland");
}

QString DetectSession()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb"))
        return x11::IsXWayland() ? QStringLiteral("wayland") : QStringLiteral("x11");
    if (platform.startsWith(QLatin1String("wayland")))
        return QStringLiteral("wayland");
    return QStringLiteral("none");
}

TPlatformServices LoadPlatformServices()
{
    const QString platform = QGuiApplication::platformName();
    const QString session = DetectSession();
    TPlatformServices services;
    if (session == QLatin1String("x11")) {
        services = MakeX11Services();
        services.Capabilities = TCapabilities();
    } else if (session == QLatin1String("wayland")) {
        services = MakeWaylandServices(platform == QLatin1String("xcb"));
    } else {
        const QString reason =
            QStringLiteral("Screen capture needs an X11 or Wayland display; the program runs on "
                           "the Qt platform \"%1\", which shows no screen to capture")
                .arg(platform);
        services = MakeNullServices(session, reason);
    }
    if (!services.System)
        services.System = std::make_shared<TLinuxSystemInfo>();
    qCInfo(lcPlatform) << "session" << session << "on Qt platform" << platform;
    return services;
}

} // namespace snap
