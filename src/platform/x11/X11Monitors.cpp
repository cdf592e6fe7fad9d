/*
 * Lists the monitors with coordinates counted from the primary screen's corner and the primary
 * first. Monitors() has RandrMonitors ask the server for the rectangles on the root and RelativeTo
 * shift and reorder them. When the server gives none, the list comes from QtMonitors() instead.
 */
#include "platform/x11/X11Monitors.h"

#include "platform/services/NullServices.h"
#include "platform/x11/X11Connection.h"
#include "toolkit/core/Log.h"

#include <algorithm>
#include <xcb/randr.h>

namespace snap {

namespace x11 {

QList<TMonitor> RandrMonitors(xcb_connection_t* c, xcb_window_t root)
{
    QList<TMonitor> out;
    if (!c || !root || xcb_connection_has_error(c))
        return out;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_randr_id);
    if (!ext || !ext->present)
        return out;
    auto version = Reply(xcb_randr_query_version_reply(
        c, xcb_randr_query_version(c, XCB_RANDR_MAJOR_VERSION, XCB_RANDR_MINOR_VERSION), nullptr));
    // The monitor requests came with RandR 1.5, so an older server must not be sent them.
    if (!version || version->major_version < 1 ||
        (version->major_version == 1 && version->minor_version < 5))
        return out;
    // The last argument asks for active monitors only.
    auto reply =
        Reply(xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, root, 1), nullptr));
    if (!reply)
        return out;
    // Names come as atoms: asked for all at once, read after.
    QList<xcb_get_atom_name_cookie_t> names;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
         xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_monitor_info_t* m = it.data;
        // Skipped before either list grows, so names[i] always belongs to out[i].
        if (m->width == 0 || m->height == 0)
            continue;
        out.append({QString(), QRect(m->x, m->y, m->width, m->height), m->primary != 0});
        names.append(xcb_get_atom_name(c, m->name));
    }
    for (qsizetype i = 0; i < names.size(); ++i) {
        auto name = Reply(xcb_get_atom_name_reply(c, names[i], nullptr));
        // A monitor whose name cannot be read stays in the list with an empty name.
        if (name)
            out[i].Name = QString::fromUtf8(xcb_get_atom_name_name(name.get()),
                                            xcb_get_atom_name_name_length(name.get()));
    }
    return out;
}

QList<TMonitor> RelativeTo(QList<TMonitor> onRoot, const QRect& primary)
{
    if (onRoot.isEmpty())
        return onRoot;
    // The whole rectangle is compared, not just the corner, as mirrored monitors of different
    // sizes share a corner.
    auto at = std::find_if(onRoot.begin(), onRoot.end(),
                           [&](const TMonitor& m) { return m.Geometry == primary; });
    if (at == onRoot.end())
        at =
            std::find_if(onRoot.begin(), onRoot.end(), [](const TMonitor& m) { return m.Primary; });
    if (at == onRoot.end())
        at = onRoot.begin();
    const qsizetype first = at - onRoot.begin();
    // The other coordinates everywhere count from where the screen reader puts its origin.
    const QPoint origin = primary.isEmpty() ? onRoot[first].Geometry.topLeft() : primary.topLeft();
    QList<TMonitor> out;
    out.reserve(onRoot.size());
    for (qsizetype i = 0; i < onRoot.size(); ++i) {
        TMonitor m = onRoot[i];
        // With the primary at (1920, 0), a monitor at (0, 0) on the root moves to (-1920, 0).
        m.Geometry.translate(-origin);
        // Marked anew, so exactly one monitor is primary even if RandR marks none or a different
        // one.
        m.Primary = i == first;
        if (i == first)
            out.prepend(m);
        else
            out.append(m);
    }
    return out;
}

} // namespace x11

QList<TMonitor> TX11Monitors::Monitors()
{
    QList<TMonitor> onRoot = x11::RandrMonitors(x11::Connection(), x11::Root());
    if (onRoot.isEmpty()) {
        // The list is asked for again and again; the warning is given once per run, and not while
        // there is no connection at all.
        static bool told = false;
        if (!told && x11::Connection()) {
            qCWarning(lcX11) << "the X server lists no RandR 1.5 monitors: the monitors are Qt's "
                                "screens";
            told = true;
        }
        return QtMonitors();
    }
    return x11::RelativeTo(std::move(onRoot), x11::PrimaryGeometry());
}

} // namespace snap
