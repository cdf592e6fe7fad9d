#pragma once

#include "platform/services/PlatformServices.h"

namespace snap {

// The services of a session the program cannot work with (no X server, no portal, a Qt platform
// of its own such as offscreen): every capture refused with reason, no hot keys, no window
// manager. Screen reads raise reason too, so nothing reports a picture it did not read.
TPlatformServices MakeNullServices(const QString& session, const QString& reason);

// The monitors as Qt reports its screens, in device pixels from the primary's top-left: where
// the window system has no list of its own.
QList<TMonitor> QtMonitors();
std::shared_ptr<IMonitors> MakeQtMonitors();

// Capabilities that refuse every capture with reason and offer no global hot keys.
TCapabilities RefuseAll(const QString& session, const QString& reason);

} // namespace snap
