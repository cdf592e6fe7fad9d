#include "platform/loader/PlatformLoader.h"

#include "platform/services/NullServices.h"
#include "platform/wayland/PortalScreenReader.h"
#include "platform/x11/SystemInfo.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Services.h"
#include "toolkit/core/Log.h"

#include <QGuiApplication>

namespace snap {

namespace {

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
    services.Capabilities = WaylandCapabilities();
    return services;
}

} // namespace

void ChooseQtPlatform(const TDisplayEnvironment& env)
{
    if (!env.QtPlatform.isEmpty())
        return;
    if (X11DisplayAnswers(env.X11Display))
        qputenv("QT_QPA_PLATFORM", "xcb");
    else if (WaylandSocketListens(env.WaylandDisplay, env.RuntimeDir))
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

TCapabilities WaylandCapabilities()
{
    TCapabilities caps = TCapabilities::Everything(QStringLiteral("wayland"));
    // Keys reach the program only while it has the focus (through XWayland's grabs or the menu
    // short cuts).
    caps.GlobalHotKeys = false;
    caps.CaptureRefusal[static_cast<int>(TCaptureKind::Window)] = WindowRefusal();
    return caps;
}

TPlatformServices LoadPlatformServices()
{
    const QString platform = QGuiApplication::platformName();
    const QString session = DetectSession();
    // Each set comes with what its services can do.
    TPlatformServices services;
    if (session == QLatin1String("x11")) {
        services = MakeX11Services();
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
