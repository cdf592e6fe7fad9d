#include "platform/loader/PlatformLoader.h"

#include "platform/loader/Fallback.h"
#include "platform/services/NullServices.h"
#include "platform/wayland/PortalScreenReader.h"
#include "platform/wayland/SwayHotKeys.h"
#include "platform/wayland/SwayIpc.h"
#include "platform/wayland/WlrScreenReader.h"
#include "platform/x11/SystemInfo.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Services.h"
#include "toolkit/core/Log.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QGuiApplication>

namespace snap {

namespace {

QString DesktopName(TWaylandFamily family)
{
    const QString current =
        qEnvironmentVariable("XDG_CURRENT_DESKTOP").section(QLatin1Char(':'), 0, 0);
    switch (family) {
    case TWaylandFamily::Sway:
        return QStringLiteral("sway");
    case TWaylandFamily::KWin:
        return QStringLiteral("KDE Plasma");
    case TWaylandFamily::Gnome:
        return QStringLiteral("GNOME");
    default:
        return current.isEmpty() ? QStringLiteral("this desktop") : current;
    }
}

QString WindowRefusal(TWaylandFamily family)
{
    return QStringLiteral(
               "Capture Window or Control is not available on %1 in a Wayland session: the "
               "desktop does not tell a program where other programs' windows are. Use Capture "
               "Area to select the window")
        .arg(DesktopName(family));
}

bool BusNameHasOwner(const QString& name)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QDBusReply<bool> reply = bus.interface()->isServiceRegistered(name);
    return reply.isValid() && reply.value();
}

// Once per run: the family, the services chosen and every path passed over.
void LogChoice(TWaylandFamily family, const QString& screen, const QString& locator,
               const QStringList& passedOver)
{
    qCInfo(lcPlatform).noquote() << "Wayland family" << FamilyName(family) << "- screen:" << screen
                                 << "- windows:" << locator;
    for (const QString& why : passedOver)
        qCWarning(lcPlatform).noquote() << why;
}

// A direct path of a family's, with its name for the log.
template <typename T> struct TDirect {
    std::shared_ptr<T> service;
    QString name;
};

// The family's own screen reader, where it has one that works here; else none, with why. A
// wlroots compositor other than sway shows itself here, by the screen copy it offers.
TDirect<IScreenReader> DirectScreen(TWaylandFamily& family, QString* why)
{
    switch (family) {
    case TWaylandFamily::Sway:
    case TWaylandFamily::Wlroots:
    case TWaylandFamily::Other:
        if (std::shared_ptr<IScreenReader> wlr = TWlrScreenReader::Open(why)) {
            if (family == TWaylandFamily::Other)
                family = TWaylandFamily::Wlroots;
            return {wlr, QStringLiteral("wlroots screen copy")};
        }
        return {};
    case TWaylandFamily::KWin: // KWin's own screenshot interface goes here
    case TWaylandFamily::Gnome:
        *why = QStringLiteral("no direct screen read for this desktop");
        return {};
    }
    return {};
}

// The family's own locator of other programs' windows; none where the family has none (the
// window capture is then refused). x: XWayland's locator, where the program runs there.
TDirect<IWindowLocator> DirectLocator(TWaylandFamily family,
                                      const std::shared_ptr<IWindowLocator>& x)
{
    if (family != TWaylandFamily::Sway || !x)
        return {}; // KWin's window list goes here
    auto swayLocator = std::make_shared<TSwayWindowLocator>(sway::SocketPath(), [x] {
        // XWayland's root is the layout; the X locator answers from the primary's corner.
        return x->CursorPos() + x11::PrimaryGeometry().topLeft();
    });
    // Without the tree XWayland would see its own windows only and miss the native ones above
    // them: a pick is refused then, the pointer still read from XWayland.
    auto refusing = std::make_shared<TRefusingWindowLocator>(
        x, QStringLiteral("Capture Window or Control needs sway's window tree, which sway no "
                          "longer gives. Use Capture Area to select the window"));
    return {std::make_shared<TFallbackWindowLocator>(swayLocator,
                                                     QStringLiteral("sway's window tree"), refusing,
                                                     QStringLiteral("none")),
            QStringLiteral("sway's window tree, refused picks behind it")};
}

// Per service, the family's own path where it has one, else the desktop portal (the screen) or
// a refusal (other programs' windows); the program's own windows through X where it runs on
// XWayland, else the null set's.
TPlatformServices MakeWaylandServices(bool onX)
{
    TPlatformServices services =
        onX ? MakeX11Services()
            : MakeNullServices(QStringLiteral("wayland"), QStringLiteral("unused"));
    auto portal = std::make_shared<TPortalScreenReader>();
    services.Screen = portal;
    QString screenName = QStringLiteral("the desktop portal");
    QString locatorName = QStringLiteral("none (refused)");
    QStringList passedOver;
    const bool direct = WaylandDirectAllowed();
    if (!direct)
        passedOver << QStringLiteral(
            "direct paths to the compositor hidden by SNAP_WAYLAND_DIRECT=0");

    TWaylandFamily family = DetectWaylandFamily(false);
    bool windows = false;
    if (direct) {
        QString why;
        if (TDirect<IScreenReader> screen = DirectScreen(family, &why); screen.service) {
            services.Screen = std::make_shared<TFallbackScreenReader>(
                screen.service, screen.name, portal, QStringLiteral("the desktop portal"));
            screenName = screen.name + QStringLiteral(", the desktop portal behind it");
        } else {
            passedOver
                << QStringLiteral("no direct screen read on %1: %2").arg(FamilyName(family), why);
        }
        if (TDirect<IWindowLocator> locator =
                DirectLocator(family, onX ? services.Locator : nullptr);
            locator.service) {
            services.Locator = locator.service;
            locatorName = locator.name;
            windows = true;
        }
    }
    services.Capabilities = WaylandCapabilities(family, windows);
    // On sway the keys are bound in the compositor, calling the program on the session bus.
    if (direct && family == TWaylandFamily::Sway) {
        const QString socket = sway::SocketPath();
        services.HotKeys = std::make_shared<TSwayHotKeys>(
            [socket](std::uint32_t type, const QByteArray& payload) {
                return sway::Request(socket, type, payload);
            },
            QDBusConnection::sessionBus(), socket);
        services.Capabilities.GlobalHotKeys = true;
        qCInfo(lcPlatform, "hot keys: bound in sway, calling the program on the session bus");
    }
    LogChoice(family, screenName, locatorName, passedOver);
    return services;
}

} // namespace

QString FamilyName(TWaylandFamily family)
{
    switch (family) {
    case TWaylandFamily::Sway:
        return QStringLiteral("sway");
    case TWaylandFamily::Wlroots:
        return QStringLiteral("wlroots");
    case TWaylandFamily::KWin:
        return QStringLiteral("KWin");
    case TWaylandFamily::Gnome:
        return QStringLiteral("GNOME");
    case TWaylandFamily::Other:
        break;
    }
    return QStringLiteral("other");
}

TWaylandFamily DetectWaylandFamily(bool offersScreenCopy)
{
    if (sway::Answers(sway::SocketPath()))
        return TWaylandFamily::Sway;
    if (BusNameHasOwner(QStringLiteral("org.kde.KWin")))
        return TWaylandFamily::KWin;
    if (BusNameHasOwner(QStringLiteral("org.gnome.Shell")))
        return TWaylandFamily::Gnome;
    return offersScreenCopy ? TWaylandFamily::Wlroots : TWaylandFamily::Other;
}

bool WaylandDirectAllowed()
{
    return qEnvironmentVariable("SNAP_WAYLAND_DIRECT") != QLatin1String("0");
}

void ChooseQtPlatform(const TDisplayEnvironment& env)
{
    if (!env.QtPlatform.isEmpty())
        return;
    // X is tried first. When neither display answers, the variable stays unset and Qt makes its
    // own choice.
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

TCapabilities WaylandCapabilities(TWaylandFamily family, bool windowPicking)
{
    TCapabilities caps = TCapabilities::Everything(QStringLiteral("wayland"));
    // Keys reach the program only while it has the focus (through XWayland's grabs or the menu
    // short cuts).
    caps.GlobalHotKeys = false;
    if (!windowPicking)
        caps.CaptureRefusal[static_cast<int>(TCaptureKind::Window)] = WindowRefusal(family);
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
