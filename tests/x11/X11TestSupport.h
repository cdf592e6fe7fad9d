#pragma once

// Helpers for the tests that run against a real X server.

#include "support/Wait.h"

#include <QAbstractNativeEventFilter>
#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <qguiapplication_platform.h>
#include <xcb/xcb.h>

namespace x11test {

using snaptest::WaitFor;

// Pumps events until done() holds or the time is up; returns done()'s last answer.
inline bool WaitUntil(const std::function<bool()>& done, int milliseconds = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

// Runs a tool (xdotool, xprop, xwininfo) and gives its standard output.
inline QString Run(const QString& program, const QStringList& arguments, int* exitCode = nullptr)
{
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(10000);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

inline bool HaveTool(const QString& program)
{
    int code = -1;
    Run(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("command -v ") + program},
        &code);
    return code == 0;
}

// A window's rectangle on the screen as xwininfo gives it: with frame, the frame's outer
// rectangle under a window manager; without, the client window itself.
inline QRect WindowInfoGeometry(unsigned long window, bool frame)
{
    QStringList args{QStringLiteral("-id"), QString::number(window)};
    if (frame)
        args.prepend(QStringLiteral("-frame"));
    const QString out = Run(QStringLiteral("xwininfo"), args);
    auto value = [&](const char* key) {
        const int at = out.indexOf(QLatin1String(key));
        if (at < 0)
            return -1;
        return out.mid(at + int(strlen(key))).section(QLatin1Char('\n'), 0, 0).trimmed().toInt();
    };
    const int border = frame ? value("Border width:") : 0;
    return QRect(value("Absolute upper-left X:"), value("Absolute upper-left Y:"),
                 value("Width:") + 2 * border, value("Height:") + 2 * border);
}

// "xwininfo -frame" geometry of a window: the frame's outer rectangle under a window manager.
inline QRect FrameGeometry(unsigned long window)
{
    return WindowInfoGeometry(window, true);
}

// A second X client of the test's own: a connection apart from Qt's.
class TOtherClient {
public:
    TOtherClient() : c_(xcb_connect(nullptr, nullptr))
    {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    }
    ~TOtherClient() { xcb_disconnect(c_); }
    TOtherClient(const TOtherClient&) = delete;
    TOtherClient& operator=(const TOtherClient&) = delete;

    xcb_connection_t* Connection() const { return c_; }
    xcb_window_t Root() const { return root_; }
    // The X screen's own size, as the server reports it.
    QSize ScreenSize() const
    {
        const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        return QSize(s->width_in_pixels, s->height_in_pixels);
    }
    // Paints the root window (the desktop behind every window) in one colour.
    void SetRootColour(std::uint32_t rgb)
    {
        xcb_change_window_attributes(c_, root_, XCB_CW_BACK_PIXEL, &rgb);
        xcb_clear_area(c_, 0, root_, 0, 0, 0, 0);
        Sync();
    }

    // A plain window, mapped; override_redirect keeps the window manager's hands off it.
    xcb_window_t CreateWindow(xcb_window_t parent, const QRect& r, bool overrideRedirect,
                              int border = 0)
    {
        const xcb_window_t w = xcb_generate_id(c_);
        const std::uint32_t values[] = {
            xcb_setup_roots_iterator(xcb_get_setup(c_)).data->black_pixel,
            overrideRedirect ? 1u : 0u, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_EXPOSURE};
        xcb_create_window(
            c_, XCB_COPY_FROM_PARENT, w, parent ? parent : root_, static_cast<std::int16_t>(r.x()),
            static_cast<std::int16_t>(r.y()), static_cast<std::uint16_t>(r.width()),
            static_cast<std::uint16_t>(r.height()), static_cast<std::uint16_t>(border),
            XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
            XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_map_window(c_, w);
        xcb_flush(c_);
        return w;
    }

    void Focus(xcb_window_t w)
    {
        xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
        Sync();
    }

    // Grabs a key on the root as another program would; true when it got it.
    bool GrabKey(xcb_keycode_t code, std::uint16_t modifiers)
    {
        xcb_generic_error_t* e =
            xcb_request_check(c_, xcb_grab_key_checked(c_, 1, root_, modifiers, code,
                                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(e);
        return e == nullptr;
    }

    xcb_atom_t Atom(const char* name)
    {
        auto* r = xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }

    // The _NET_WM_STATE change a pager sends (action 0 remove, 1 add, 2 toggle).
    void SendState(xcb_window_t w, std::uint32_t action, const char* state)
    {
        xcb_client_message_event_t e{};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = w;
        e.type = Atom("_NET_WM_STATE");
        e.data.data32[0] = action;
        e.data.data32[1] = Atom(state);
        e.data.data32[3] = 2; // a pager
        xcb_send_event(c_, 0, root_,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&e));
        Sync();
    }

    bool HasState(xcb_window_t w, const char* state)
    {
        const xcb_atom_t wanted = Atom(state);
        auto* r = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, w, Atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64), nullptr);
        bool found = false;
        if (r && r->format == 32) {
            const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(r));
            for (int i = 0; i < xcb_get_property_value_length(r) / 4; ++i)
                found = found || atoms[i] == wanted;
        }
        std::free(r);
        return found;
    }

    void Sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

    // Mapped, and its ancestors too: on the screen unless covered.
    bool Viewable(xcb_window_t w)
    {
        auto* r = xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr);
        const bool viewable = r && r->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(r);
        return viewable;
    }

    // Whether every pixel of r on the screen is rgb (a 24-bit screen; false on any other).
    bool Shows(const QRect& r, QRgb rgb)
    {
        auto* image = xcb_get_image_reply(
            c_,
            xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, static_cast<std::int16_t>(r.x()),
                          static_cast<std::int16_t>(r.y()), static_cast<std::uint16_t>(r.width()),
                          static_cast<std::uint16_t>(r.height()), ~0u),
            nullptr);
        bool all = image && image->depth == 24 &&
                   xcb_get_setup(c_)->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST &&
                   xcb_get_image_data_length(image) == r.width() * r.height() * 4;
        if (all) {
            const std::uint8_t* data = xcb_get_image_data(image);
            for (int i = 0; all && i < r.width() * r.height(); ++i) {
                std::uint32_t pixel;
                std::memcpy(&pixel, data + 4 * i, 4);
                all = (pixel & 0xffffffu) == (rgb & 0xffffffu);
            }
        }
        std::free(image);
        return all;
    }

private:
    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
};

// Whether a top-level widget has been taken in by the window manager (it carries WM_STATE).
inline bool IsManaged(QWidget* w)
{
    TOtherClient other;
    auto* r = xcb_get_property_reply(
        other.Connection(),
        xcb_get_property(other.Connection(), 0, static_cast<xcb_window_t>(w->winId()),
                         other.Atom("WM_STATE"), XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
        nullptr);
    const bool managed = r && r->type != XCB_ATOM_NONE;
    std::free(r);
    return managed;
}

// Whether a client other than ours could take the pointer (or the keyboard) right now; what it
// takes it gives back at once.
inline bool OtherCanGrab(bool keyboard)
{
    TOtherClient other;
    xcb_connection_t* c = other.Connection();
    std::uint8_t status = 0xff;
    if (keyboard) {
        auto* r =
            xcb_grab_keyboard_reply(c,
                                    xcb_grab_keyboard(c, 0, other.Root(), XCB_CURRENT_TIME,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                    nullptr);
        status = r ? r->status : status;
        std::free(r);
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    } else {
        auto* r = xcb_grab_pointer_reply(c,
                                         xcb_grab_pointer(c, 0, other.Root(), 0,
                                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                                                          XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                                         nullptr);
        status = r ? r->status : status;
        std::free(r);
        xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    }
    other.Sync();
    return status == XCB_GRAB_STATUS_SUCCESS;
}

// A window's outer frame as the server has it: the window-manager frame around the client
// (the top-level window that holds it), title bar and borders included.
inline QRect OuterFrame(xcb_window_t w)
{
    TOtherClient x;
    xcb_connection_t* c = x.Connection();
    for (;;) {
        auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
        if (!tree)
            return {};
        const xcb_window_t parent = tree->parent;
        std::free(tree);
        if (parent == x.Root() || parent == XCB_NONE)
            break;
        w = parent;
    }
    auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    if (!g)
        return {};
    const QRect r(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
    std::free(g);
    return r;
}

// On the screen: taken in by the window manager (when one runs), mapped and exposed.
inline bool OnScreen(QWidget& w, bool managed)
{
    return w.isVisible() && w.windowHandle() && w.windowHandle()->isExposed() &&
           (!managed || IsManaged(&w));
}

// Where the program puts a window for good: centred in its frame (once the window manager has
// framed it), as the server shows it and Qt knows it.
inline bool Centred(QWidget& w, bool managed)
{
    const QRect frame = OuterFrame(static_cast<xcb_window_t>(w.winId()));
    const QSize screen = TOtherClient().ScreenSize();
    const QPoint off = frame.topLeft() - QPoint((screen.width() - frame.width()) / 2,
                                                (screen.height() - frame.height()) / 2);
    const bool framed = !managed || frame.size() != w.size();
    return framed && frame == w.frameGeometry() && std::abs(off.x()) <= 1 && std::abs(off.y()) <= 1;
}

// Whether a window manager runs on the server.
inline bool HasWindowManager()
{
    TOtherClient other;
    auto* r = xcb_get_property_reply(other.Connection(),
                                     xcb_get_property(other.Connection(), 0, other.Root(),
                                                      other.Atom("_NET_SUPPORTING_WM_CHECK"),
                                                      XCB_ATOM_WINDOW, 0, 1),
                                     nullptr);
    const bool found = r && r->type == XCB_ATOM_WINDOW && xcb_get_property_value_length(r) == 4;
    std::free(r);
    return found;
}

// Qt's own connection to the server.
inline xcb_connection_t* QtConnection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// A round trip on Qt's connection: the server has carried out every request Qt has made.
inline void QtSync()
{
    if (xcb_connection_t* c = QtConnection())
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// Returns once Qt has handled every event the server had sent it before the call, and run what
// they started (queued calls, zero timers): a message Qt sends itself comes back behind them.
inline ::testing::AssertionResult XEventsHandled(int ms = 5000)
{
    xcb_connection_t* c = QtConnection();
    if (!c)
        return ::testing::AssertionFailure() << "no X connection";
    static xcb_connection_t* madeOn = nullptr;
    static xcb_window_t window = 0;
    static xcb_atom_t type = XCB_ATOM_NONE;
    static std::uint32_t serial = 0;
    if (madeOn != c) {
        madeOn = c;
        window = xcb_generate_id(c);
        const std::uint32_t overrideRedirect = 1;
        xcb_create_window(c, 0, window, xcb_setup_roots_iterator(xcb_get_setup(c)).data->root, -1,
                          -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                          XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
        const char name[] = "_SNAP_TEST_MARKER";
        auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
        type = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
    }
    struct TMarker : QAbstractNativeEventFilter {
        xcb_window_t window = 0;
        xcb_atom_t type = XCB_ATOM_NONE;
        std::uint32_t serial = 0;
        bool seen = false;
        bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
        {
            if (eventType != "xcb_generic_event_t")
                return false;
            const auto* e = static_cast<const xcb_generic_event_t*>(message);
            if ((e->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
                return false;
            const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(e);
            if (m->window != window || m->type != type)
                return false;
            seen = seen || m->data.data32[0] == serial;
            return true;
        }
    } marker;
    marker.window = window;
    marker.type = type;
    marker.serial = ++serial;
    QCoreApplication::instance()->installNativeEventFilter(&marker);
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = window;
    e.type = type;
    e.data.data32[0] = marker.serial;
    // No event mask: the event goes to the window's creator alone.
    xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
    xcb_flush(c);
    ::testing::AssertionResult seen =
        WaitFor([&] { return marker.seen; }, "Qt to handle the X events sent before", ms);
    QCoreApplication::instance()->removeNativeEventFilter(&marker);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    return seen;
}

// Returns once the window manager has handled all it was sent before the call: it answers a
// frame extents request for a window of ours in its turn.
inline ::testing::AssertionResult WindowManagerAnswered(int ms = 5000)
{
    TOtherClient other;
    xcb_connection_t* c = other.Connection();
    const xcb_atom_t request = other.Atom("_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = other.Atom("_NET_FRAME_EXTENTS");
    const xcb_window_t w = xcb_generate_id(c);
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, other.Root(), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &events);
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = w;
    e.type = request;
    xcb_send_event(c, 0, other.Root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&e));
    xcb_flush(c);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() <= ms) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            const bool answer =
                (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom == extents;
            std::free(event);
            if (answer)
                return ::testing::AssertionSuccess();
        }
        QThread::msleep(1);
    }
    return ::testing::AssertionFailure()
           << "waited " << ms << " ms for the window manager to answer a frame extents request";
}

// Everything asked of the window system so far is done and answered: Qt's requests carried out
// by the server, the window manager's part by it, and what came back handled by Qt.
inline ::testing::AssertionResult CaughtUp(int ms = 5000)
{
    if (::testing::AssertionResult r = XEventsHandled(ms); !r)
        return r;
    QtSync();
    if (HasWindowManager())
        if (::testing::AssertionResult r = WindowManagerAnswered(ms); !r)
            return r;
    return XEventsHandled(ms);
}

} // namespace x11test
