#pragma once

// Helpers for the tests that run against a real X server.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <QThread>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <xcb/xcb.h>

namespace x11test {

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

// Lets events arrive for a while (to see that nothing more comes).
inline void Settle(int milliseconds = 300)
{
    WaitUntil([] { return false; }, milliseconds);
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

// "xwininfo -frame" geometry of a window: the frame's outer rectangle under a window manager.
inline QRect FrameGeometry(unsigned long window)
{
    const QString out =
        Run(QStringLiteral("xwininfo"),
            {QStringLiteral("-frame"), QStringLiteral("-id"), QString::number(window)});
    auto value = [&](const char* key) {
        const int at = out.indexOf(QLatin1String(key));
        if (at < 0)
            return -1;
        return out.mid(at + int(strlen(key))).section(QLatin1Char('\n'), 0, 0).trimmed().toInt();
    };
    return QRect(value("Absolute upper-left X:"), value("Absolute upper-left Y:"),
                 value("Width:") + 2 * value("Border width:"),
                 value("Height:") + 2 * value("Border width:"));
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

} // namespace x11test
