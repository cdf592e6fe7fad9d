/*
 * Builds the X11 set of platform services in one function, which creates a new object for each
 * service and hands them all back in one struct. It keeps no state, so a second call makes a
 * second set.
 */
#include "platform/x11/X11Services.h"

#include "platform/x11/SystemInfo.h"
#include "platform/x11/X11DisplayInfo.h"
#include "platform/x11/X11HotKeys.h"
#include "platform/x11/X11Monitors.h"
#include "platform/x11/X11ScreenReader.h"
#include "platform/x11/X11WindowLocator.h"
#include "platform/x11/X11WindowManager.h"

namespace snap {

TPlatformServices MakeX11Services()
{
    TPlatformServices services;
    // On an X server a client can do all the program asks.
    services.Capabilities = TCapabilities::Everything(QStringLiteral("x11"));
    // Left on EPath::Auto; a separate connection for shared-memory reads is opened at the first
    // such read, not here.
    services.Screen = std::make_shared<TX11ScreenReader>();
    // The constructor's default argument decides whether controls inside other programs' windows
    // are looked up.
    services.Locator = std::make_shared<TX11WindowLocator>();
    services.HotKeys = std::make_shared<TX11HotKeys>();
    services.WindowManager = std::make_shared<TX11WindowManager>();
    services.Display = std::make_shared<TX11DisplayInfo>();
    services.System = std::make_shared<TLinuxSystemInfo>();
    services.Monitors = std::make_shared<TX11Monitors>();
    return services;
}

} // namespace snap
