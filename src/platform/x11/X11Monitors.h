#pragma once

#include "platform/services/PlatformServices.h"

#include <xcb/xcb.h>

namespace snap {

// The RandR 1.5 monitors of the X screen (what `xrandr --listmonitors` shows, also the ones
// `xrandr --setmonitor` makes), asked afresh each time: a monitor plugged in between two
// captures counts at the next. Where the server has no RandR 1.5 the list is Qt's screens.
class TX11Monitors : public IMonitors {
public:
    QList<TMonitor> Monitors() override;
};

namespace x11 {

// The active monitors of root in root coordinates, the primary marked as RandR has it; empty
// where the server has no RandR 1.5 monitors.
QList<TMonitor> RandrMonitors(xcb_connection_t* c, xcb_window_t root);

// The list relative to origin (the primary screen's top-left on the root), the primary first:
// the one at origin when there is one, else the one RandR marks, else the first.
QList<TMonitor> RelativeTo(QList<TMonitor> onRoot, const QRect& primary);

} // namespace x11

} // namespace snap
