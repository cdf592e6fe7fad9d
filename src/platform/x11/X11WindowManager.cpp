#include "platform/x11/X11WindowManager.h"

#include "platform/x11/X11Connection.h"

#include "toolkit/core/Log.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>
#include <QWindow>

namespace snap {

namespace {

constexpr std::uint32_t NetWmStateRemove = 0;
constexpr std::uint32_t NetWmStateAdd = 1;

bool IsMapped(xcb_connection_t* c, xcb_window_t w)
{
    auto a =
        x11::Reply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
    return a && a->map_state != XCB_MAP_STATE_UNMAPPED;
}

// The window manager keeps the state of iconic windows too: a hidden window is "mapped" for it
// once it carries WM_STATE.
bool IsManaged(xcb_connection_t* c, xcb_window_t w)
{
    if (IsMapped(c, w))
        return true;
    const xcb_atom_t wmState = x11::Atom("WM_STATE");
    auto reply = x11::Reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
    return reply && reply->type != XCB_ATOM_NONE;
}

// ICCCM WithdrawnState: the window manager has let the window go.
bool IsWithdrawn(xcb_connection_t* c, xcb_window_t w)
{
    const xcb_atom_t wmState = x11::Atom("WM_STATE");
    auto reply = x11::Reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, wmState, wmState, 0, 1), nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE || xcb_get_property_value_length(reply.get()) < 4)
        return true;
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get())) == 0;
}

} // namespace

TX11WindowManager::TX11WindowManager(QObject* parent) : IWindowManager(parent)
{
    if (x11::Connection() && QCoreApplication::instance())
        QCoreApplication::instance()->installNativeEventFilter(this);
}

TX11WindowManager::~TX11WindowManager()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool TX11WindowManager::HasWindowManager()
{
    return x11::WindowManagerCheck() != 0;
}

bool TX11WindowManager::CanShade()
{
    if (!HasWindowManager())
        return false;
    return x11::Property32(x11::Root(), x11::Atom("_NET_SUPPORTED"), XCB_ATOM_ATOM)
        .contains(x11::Atom("_NET_WM_STATE_SHADED"));
}

bool TX11WindowManager::HasState(QWidget* window, const char* state)
{
    const xcb_window_t w = x11::ClientWindow(window);
    return w &&
           x11::Property32(w, x11::Atom("_NET_WM_STATE"), XCB_ATOM_ATOM).contains(x11::Atom(state));
}

void TX11WindowManager::ChangeState(QWidget* window, const char* state, bool on)
{
    xcb_connection_t* c = x11::Connection();
    const xcb_window_t w = x11::ClientWindow(window);
    if (!c || !w)
        return;
    const xcb_atom_t netWmState = x11::Atom("_NET_WM_STATE");
    const xcb_atom_t atom = x11::Atom(state);
    if (IsManaged(c, w)) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = w;
        event.type = netWmState;
        event.data.data32[0] = on ? NetWmStateAdd : NetWmStateRemove;
        event.data.data32[1] = atom;
        event.data.data32[2] = 0;
        event.data.data32[3] = 1; // from a normal application
        xcb_send_event(c, 0, x11::Root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    } else {
        QList<std::uint32_t> states = x11::Property32(w, netWmState, XCB_ATOM_ATOM);
        states.removeAll(atom);
        if (on)
            states.append(atom);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netWmState, XCB_ATOM_ATOM, 32,
                            static_cast<std::uint32_t>(states.size()), states.constData());
    }
    xcb_flush(c);
}

void TX11WindowManager::SetStayOnTop(QWidget* window, bool onTop)
{
    if (!window || !x11::Connection())
        return;
    window = window->window();
    if (HasWindowManager()) {
        ChangeState(window, "_NET_WM_STATE_ABOVE", onTop);
        return;
    }
    // No one to ask: Qt's flag on the existing native window (QWidget::setWindowFlag would
    // destroy and recreate it).
    window->winId();
    if (QWindow* handle = window->windowHandle()) {
        handle->setFlag(Qt::WindowStaysOnTopHint, onTop);
        if (onTop && handle->isVisible())
            handle->raise();
    }
}

bool TX11WindowManager::IsStayOnTop(QWidget* window)
{
    if (!window || !x11::Connection())
        return false;
    window = window->window();
    if (HasWindowManager())
        return HasState(window, "_NET_WM_STATE_ABOVE");
    QWindow* handle = window->windowHandle();
    return handle && handle->flags().testFlag(Qt::WindowStaysOnTopHint);
}

bool TX11WindowManager::SetShaded(QWidget* window, bool shaded)
{
    if (!window || !CanShade())
        return false;
    window = window->window();
    xcb_connection_t* c = x11::Connection();
    const xcb_window_t w = x11::ClientWindow(window);
    if (!IsMapped(c, w))
        return false;
    // A window manager that lists what it allows for the window may refuse shading it
    // (a window without decorations, say).
    const QList<std::uint32_t> allowed =
        x11::Property32(w, x11::Atom("_NET_WM_ALLOWED_ACTIONS"), XCB_ATOM_ATOM);
    if (!allowed.isEmpty() && !allowed.contains(x11::Atom("_NET_WM_ACTION_SHADE")))
        return false;
    ChangeState(window, "_NET_WM_STATE_SHADED", shaded);
    return true;
}

bool TX11WindowManager::IsShaded(QWidget* window)
{
    // Qt reports a shaded window as minimized: the property is the truth.
    return window && HasWindowManager() && HasState(window->window(), "_NET_WM_STATE_SHADED");
}

void TX11WindowManager::WatchShade(QWidget* window)
{
    xcb_connection_t* c = x11::Connection();
    if (!window || !c)
        return;
    window = window->window();
    for (const TWatch& w : watched_)
        if (w.widget == window)
            return;
    const xcb_window_t w = x11::ClientWindow(window);
    // Qt selects its own events on the window: add ours to them, never replace them.
    auto a =
        x11::Reply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
    if (!a)
        return;
    const std::uint32_t mask = a->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, w, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    watched_.append({window, w, HasState(window, "_NET_WM_STATE_SHADED")});
}

bool TX11WindowManager::Withdraw(QWidget* window)
{
    xcb_connection_t* c = x11::Connection();
    if (!c || !window || !window->isWindow() || !window->testAttribute(Qt::WA_WState_Created))
        return false;
    const xcb_window_t w = x11::ClientWindow(window);
    if (!w || !IsMapped(c, w))
        return false;
    // The states the window manager sets of its own accord are not ours to give back.
    QList<std::uint32_t> states = x11::Property32(w, x11::Atom("_NET_WM_STATE"), XCB_ATOM_ATOM);
    states.removeAll(x11::Atom("_NET_WM_STATE_HIDDEN"));
    states.removeAll(x11::Atom("_NET_WM_STATE_FOCUSED"));
    withdrawnStates_.insert(w, states);
    xcb_unmap_window(c, w);
    // The synthetic UnmapNotify of ICCCM 4.1.4, as Qt sends it when it hides a window.
    xcb_unmap_notify_event_t event{};
    event.response_type = XCB_UNMAP_NOTIFY;
    event.event = x11::Root();
    event.window = w;
    event.from_configure = 0;
    xcb_send_event(c, 0, x11::Root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    // Processed before anyone reads the screen on another connection.
    x11::Reply(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return true;
}

void TX11WindowManager::Reinstate(QWidget* window)
{
    xcb_connection_t* c = x11::Connection();
    if (!c || !window)
        return;
    const xcb_window_t w = x11::ClientWindow(window);
    const auto saved = withdrawnStates_.constFind(w);
    if (!w || saved == withdrawnStates_.cend())
        return;
    const QList<std::uint32_t> states = *saved;
    withdrawnStates_.erase(saved);
    if (HasWindowManager()) {
        // A map before the window manager has let the window go would be taken as part of the
        // old life, and its clearing of the state would undo ours.
        QElapsedTimer waited;
        waited.start();
        while (!IsWithdrawn(c, w)) {
            if (waited.elapsed() > 500) {
                qCWarning(lcX11) << "the window manager did not release window" << w
                                 << "within 500 ms; mapping it again anyway";
                break;
            }
            QThread::usleep(500);
        }
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, x11::Atom("_NET_WM_STATE"), XCB_ATOM_ATOM,
                            32, static_cast<std::uint32_t>(states.size()), states.constData());
    }
    xcb_map_window(c, w);
    xcb_flush(c);
}

bool TX11WindowManager::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (watched_.isEmpty() || eventType != "xcb_generic_event_t")
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
    if (notify->atom != x11::Atom("_NET_WM_STATE"))
        return false;
    for (qsizetype i = 0; i < watched_.size(); ++i) {
        TWatch& watch = watched_[i];
        if (!watch.widget) {
            watched_.removeAt(i--);
            continue;
        }
        if (watch.window != notify->window)
            continue;
        const bool shaded = notify->state == XCB_PROPERTY_NEW_VALUE &&
                            HasState(watch.widget, "_NET_WM_STATE_SHADED");
        if (shaded != watch.shaded) {
            watch.shaded = shaded;
            // After the filter returns: the receiver may resize or run an event loop.
            QPointer<QWidget> widget = watch.widget;
            QMetaObject::invokeMethod(
                this,
                [this, widget, shaded] {
                    if (widget)
                        emit ShadeChanged(widget, shaded);
                },
                Qt::QueuedConnection);
        }
        return false; // Qt reads the state too
    }
    return false;
}

} // namespace snap
