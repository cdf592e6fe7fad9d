/*
 * Borrows the xcb connection that Qt already holds and answers small questions through it: screen,
 * root window, atoms, properties, window manager. The other functions reach the server through
 * Connection(), and a missing connection comes back as null, 0, an empty list or false. Atom() and
 * the argument-free IsXWayland() keep their answers in unlocked statics beside the connection they
 * came from, so they belong on one thread and ask again when that pointer changes.
 */
#include "platform/x11/X11Connection.h"

#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <qguiapplication_platform.h>

namespace snap::x11 {

xcb_connection_t* Connection()
{
    if (!qGuiApp)
        return nullptr;
    // Null when Qt runs on another platform plugin, such as Wayland.
    auto* x = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x ? x->connection() : nullptr;
}

xcb_screen_t* DefaultScreen()
{
    xcb_connection_t* c = Connection();
    if (!c)
        return nullptr;
    // Qt opens the screen that DISPLAY names; the connection does not keep its number for us.
    int number = 0;
    char* host = nullptr;
    int display = 0;
    // A null name makes xcb read DISPLAY: ":0.1" gives number 1. The host string is allocated only
    // on success, hence the free in this branch alone.
    if (xcb_parse_display(nullptr, &host, &display, &number))
        std::free(host);
    else
        number = 0;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    xcb_screen_t* first = it.rem ? it.data : nullptr;
    // The number counts down while the iterator advances: 1 is not 0 at the first screen, but is 0
    // at the second. A number past the last screen falls back to the first.
    for (; it.rem; --number, xcb_screen_next(&it))
        if (number == 0)
            return it.data;
    return first;
}

xcb_window_t Root()
{
    xcb_screen_t* s = DefaultScreen();
    return s ? s->root : 0;
}

bool IsXWayland(xcb_connection_t* connection)
{
    if (!connection || xcb_connection_has_error(connection))
        return false;
    static constexpr char name[] = "XWAYLAND";
    auto reply = Reply(xcb_query_extension_reply(
        connection, xcb_query_extension(connection, sizeof name - 1, name), nullptr));
    return reply && reply->present;
}

bool IsXWayland()
{
    static xcb_connection_t* askedOf = nullptr;
    static bool answer = false;
    xcb_connection_t* c = Connection();
    // Asking costs a round trip, so it happens once per connection. A null connection equals the
    // initial value and answers false at once.
    if (c != askedOf) {
        askedOf = c;
        // XWayland before 23.1 has no extension of its own, but names its RandR outputs
        // "XWAYLAND0", "XWAYLAND1", ..., which Qt reports as its screens' names.
        answer = IsXWayland(c);
        for (const QScreen* screen : QGuiApplication::screens())
            answer = answer || (c && screen->name().startsWith(QLatin1String("XWAYLAND")));
    }
    return answer;
}

QRect PrimaryGeometry()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        xcb_screen_t* s = DefaultScreen();
        return s ? QRect(0, 0, s->width_in_pixels, s->height_in_pixels) : QRect();
    }
    // Qt keeps a screen's top-left in device pixels and scales only its size.
    const QRect g = screen->geometry();
    const qreal dpr = screen->devicePixelRatio();
    // A 1280x720 geometry at ratio 1.5 becomes 1920x1080, with its corner unchanged.
    return QRect(g.topLeft(), QSize(qRound(g.width() * dpr), qRound(g.height() * dpr)));
}

xcb_atom_t Atom(const char* name)
{
    static QHash<QByteArray, xcb_atom_t> cache;
    static xcb_connection_t* cachedFor = nullptr;
    xcb_connection_t* c = Connection();
    if (!c)
        return XCB_ATOM_NONE;
    // Atom numbers belong to one server, so those from an earlier connection mean nothing on a new
    // one.
    if (c != cachedFor) {
        cache.clear();
        cachedFor = c;
    }
    const QByteArray key(name);
    auto it = cache.constFind(key);
    if (it != cache.cend())
        return it.value();
    auto reply = Reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(key.size()), name), nullptr));
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    // The server creates unknown names, so no atom means the request failed; leaving that out of
    // the cache lets the next call retry.
    if (atom != XCB_ATOM_NONE)
        cache.insert(key, atom);
    return atom;
}

QList<std::uint32_t> Property32(xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    QList<std::uint32_t> out;
    xcb_connection_t* c = Connection();
    if (!c || !window || property == XCB_ATOM_NONE)
        return out;
    auto reply = Reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, type, 0, 4096), nullptr));
    // The type must match exactly, so asking for "any type" yields an empty list. The request
    // reads at most 4096 values.
    if (!reply || reply->format != 32 || reply->type != type)
        return out;
    const int n = xcb_get_property_value_length(reply.get()) / 4;
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    out.reserve(n);
    for (int i = 0; i < n; ++i)
        out.append(values[i]);
    return out;
}

xcb_window_t WindowManagerCheck()
{
    const xcb_atom_t check = Atom("_NET_SUPPORTING_WM_CHECK");
    const QList<std::uint32_t> onRoot = Property32(Root(), check, XCB_ATOM_WINDOW);
    if (onRoot.isEmpty() || !onRoot.first())
        return 0;
    // The check window names itself while its window manager lives.
    const QList<std::uint32_t> onChild = Property32(onRoot.first(), check, XCB_ATOM_WINDOW);
    return (!onChild.isEmpty() && onChild.first() == onRoot.first()) ? onRoot.first() : 0;
}

xcb_window_t ClientWindow(QWidget* widget)
{
    if (!widget || !Connection())
        return 0;
    QWidget* top = widget->window();
    // Asked of the top-level widget because winId() on a child would give that child a native
    // window of its own.
    return static_cast<xcb_window_t>(top->winId());
}

} // namespace snap::x11
