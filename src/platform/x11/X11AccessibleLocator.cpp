// glib's headers use Qt's keywords as names: they come first.
#include <atspi/atspi.h>

#include "platform/x11/X11AccessibleLocator.h"

#include "toolkit/core/Log.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QTimer>
#include <QtGlobal>
#include <cmath>
#include <unistd.h>
#include <xcb/xcb.h>

#include "platform/x11/X11Connection.h"

namespace snap {

namespace {

// One reference to a GObject (accessibles, state sets), dropped on scope exit.
template <typename T> class TGRef {
public:
    TGRef() = default;
    explicit TGRef(T* p) : p_(p) {}
    TGRef(const TGRef& o) : p_(o.p_ ? static_cast<T*>(g_object_ref(o.p_)) : nullptr) {}
    TGRef(TGRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    TGRef& operator=(TGRef o) noexcept
    {
        std::swap(p_, o.p_);
        return *this;
    }
    ~TGRef()
    {
        if (p_)
            g_object_unref(p_);
    }
    T* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// The error of one call; its message logged by whoever gives up because of it.
class TGError {
public:
    TGError() = default;
    TGError(const TGError&) = delete;
    TGError& operator=(const TGError&) = delete;
    ~TGError() { Clear(); }
    GError** out()
    {
        Clear();
        return &e_;
    }
    explicit operator bool() const { return e_ != nullptr; }
    QString Message() const { return e_ ? QString::fromUtf8(e_->message) : QString(); }

private:
    void Clear()
    {
        if (e_)
            g_error_free(e_);
        e_ = nullptr;
    }
    GError* e_ = nullptr;
};

using TAccessible = TGRef<AtspiAccessible>;

// Screen extents in the toolkit's own (logical) pixels; nothing on failure.
std::optional<QRect> Extents(AtspiAccessible* object, TGError& error)
{
    TGRef<AtspiComponent> component(atspi_accessible_get_component_iface(object));
    if (!component)
        return std::nullopt;
    AtspiRect* r =
        atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, error.out());
    if (!r)
        return std::nullopt;
    const QRect rect(r->x, r->y, r->width, r->height);
    g_free(r);
    return rect;
}

bool HasState(AtspiAccessible* object, AtspiStateType state)
{
    TGRef<AtspiStateSet> states(atspi_accessible_get_state_set(object));
    return states && atspi_state_set_contains(states.get(), state);
}

// What a user would call a control: one of the interactive kinds (a list, not its items; a
// button, not the label inside it).
bool IsControlKind(AtspiAccessible* object)
{
    TGError error;
    switch (atspi_accessible_get_role(object, error.out())) {
    case ATSPI_ROLE_PUSH_BUTTON:
    case ATSPI_ROLE_PUSH_BUTTON_MENU:
    case ATSPI_ROLE_TOGGLE_BUTTON:
    case ATSPI_ROLE_CHECK_BOX:
    case ATSPI_ROLE_RADIO_BUTTON:
    case ATSPI_ROLE_COMBO_BOX:
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_PASSWORD_TEXT:
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_SPIN_BUTTON:
    case ATSPI_ROLE_SLIDER:
    case ATSPI_ROLE_SCROLL_BAR:
    case ATSPI_ROLE_LIST:
    case ATSPI_ROLE_LIST_BOX:
    case ATSPI_ROLE_TREE:
    case ATSPI_ROLE_TREE_TABLE:
    case ATSPI_ROLE_TABLE:
    case ATSPI_ROLE_MENU_BAR:
    case ATSPI_ROLE_TOOL_BAR:
    case ATSPI_ROLE_STATUS_BAR:
    case ATSPI_ROLE_PAGE_TAB_LIST:
    case ATSPI_ROLE_PROGRESS_BAR:
    case ATSPI_ROLE_LINK:
        return true;
    default:
        return false;
    }
}

// The factor from the toolkit's pixels to the screen's when extents (logical) describe the
// rectangle on (device pixels), position and size alike.
std::optional<double> ScaleMatching(const QRect& extents, const QRect& on)
{
    if (extents.width() <= 0 || extents.height() <= 0 || on.width() <= 0)
        return std::nullopt;
    const double s = double(on.width()) / extents.width();
    if (s < 0.5 || s > 8)
        return std::nullopt;
    const double slack = 2 * s + 1; // rounding of each edge in both pixel kinds
    auto near = [&](int logical, int device) { return std::abs(logical * s - device) <= slack; };
    if (near(extents.x(), on.x()) && near(extents.y(), on.y()) &&
        near(extents.height(), on.height()))
        return s;
    return std::nullopt;
}

// A bus to talk to without starting one: libdbus would otherwise launch a private session bus
// behind the user's back when none is set.
bool BusReachable()
{
    if (!qEnvironmentVariableIsEmpty("AT_SPI_BUS_ADDRESS") ||
        !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/bus")).exists())
        return true;
    xcb_connection_t* c = x11::Connection();
    if (!c)
        return false;
    auto reply = x11::Reply(
        xcb_get_property_reply(c,
                               xcb_get_property(c, 0, x11::Root(), x11::Atom("AT_SPI_BUS"),
                                                XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
                               nullptr));
    return reply && reply->type != XCB_ATOM_NONE;
}

// The library's connection, once a process. The bus's messages (programs coming and going)
// wait in a context of our own, read at each lookup: the program's event loop never runs the
// library's handlers.
GMainContext* Bus()
{
    static GMainContext* const context = []() -> GMainContext* {
        if (!BusReachable()) {
            qCWarning(lcX11) << "no session or accessibility bus: controls inside other "
                                "programs are not looked up";
            return nullptr;
        }
        if (atspi_init() > 1) { // 1: already initialised by someone else in this process
            qCWarning(lcX11) << "the accessibility bus cannot be reached";
            return nullptr;
        }
        GMainContext* own = g_main_context_new();
        atspi_set_main_context(own);
        atspi_set_timeout(TX11AccessibleLocator::TimeoutMs, TX11AccessibleLocator::TimeoutMs);
        return own;
    }();
    return context;
}

void TakeNews(GMainContext* context)
{
    for (int i = 0; i < 1000 && g_main_context_iteration(context, FALSE); ++i) {
    }
}

} // namespace

struct TX11AccessibleLocator::TState {
    TAccessible desktop;
    QHash<std::uint32_t, TAccessible> apps; // by process id, kept between lookups
    // The bus keeps sending what programs do (state changes, new objects): read it now and
    // then, or it piles up in the bus for us between captures.
    QTimer drain;

    bool Ready()
    {
        GMainContext* context = Bus();
        if (!context)
            return false;
        TakeNews(context);
        if (!drain.isActive()) {
            QObject::connect(&drain, &QTimer::timeout, [context] { TakeNews(context); });
            drain.start(2000);
        }
        if (!desktop)
            desktop = TAccessible(atspi_get_desktop(0));
        if (!desktop)
            qCWarning(lcX11) << "the accessibility bus has no desktop";
        return bool(desktop);
    }

    // The program's application object; the desktop's list is read again when it is unknown.
    template <typename TLate> TAccessible App(std::uint32_t pid, const TLate& late)
    {
        if (auto it = apps.constFind(pid); it != apps.constEnd())
            return it.value();
        apps.clear();
        TGError error;
        const int n = atspi_accessible_get_child_count(desktop.get(), error.out());
        for (int i = 0; i < n && !late(); ++i) {
            TAccessible app(atspi_accessible_get_child_at_index(desktop.get(), i, error.out()));
            if (!app)
                continue;
            const guint id = atspi_accessible_get_process_id(app.get(), error.out());
            if (!error && id)
                apps.insert(id, app);
        }
        return apps.value(pid);
    }
};

TX11AccessibleLocator::TX11AccessibleLocator() : d_(std::make_unique<TState>()) {}
TX11AccessibleLocator::~TX11AccessibleLocator() = default;

std::optional<QRect> TX11AccessibleLocator::ControlAt(const TTarget& target)
{
    if (target.pid == 0 || target.pid == std::uint32_t(getpid()) || !d_->Ready())
        return std::nullopt;
    QElapsedTimer clock;
    clock.start();
    // A program that stops answering costs one timeout, never more.
    auto late = [&] { return clock.elapsed() > 2 * TimeoutMs; };
    auto giveUp = [&](const char* why, const TGError& error) -> std::optional<QRect> {
        qCWarning(lcX11) << "control lookup in process" << target.pid << why << error.Message();
        if (error)
            d_->apps.remove(target.pid); // perhaps gone: read the desktop again next time
        return std::nullopt;
    };

    const TAccessible app = d_->App(target.pid, late);
    if (!app) {
        qCWarning(lcX11) << "process" << target.pid << "is not on the accessibility bus";
        return std::nullopt;
    }

    // The bus knows no stacking order: take the program's showing window that covers the
    // X window the pointer is on, and learn the toolkit's scale from the pair.
    TGError error;
    TAccessible window;
    double scale = 1;
    QRect windowExtents;  // in the toolkit's pixels
    bool onClient = true; // the extents are the client's rather than the frame's
    const int n = atspi_accessible_get_child_count(app.get(), error.out());
    if (error)
        return giveUp("cannot list the windows:", error);
    for (int i = 0; i < n && !window && !late(); ++i) {
        TAccessible w(atspi_accessible_get_child_at_index(app.get(), i, error.out()));
        if (!w || !HasState(w.get(), ATSPI_STATE_SHOWING))
            continue;
        const std::optional<QRect> extents = Extents(w.get(), error);
        if (error)
            return giveUp("cannot read a window's extents:", error);
        if (!extents)
            continue;
        for (const QRect& on : {target.client, target.frame})
            if (const std::optional<double> s = ScaleMatching(*extents, on); s && !window) {
                window = w;
                scale = *s;
                windowExtents = *extents;
                onClient = on == target.client;
            }
    }
    if (!window)
        return giveUp("has no showing window where the X window is (the program does not answer, "
                      "or its toolkit reports places relative to the window)",
                      error);

    // Positions go through the client's corner: a window at an odd device pixel has no exact
    // place in half-size logical pixels, but what lies inside it does. A toolkit that reports
    // its frame puts the client at the client's device corner divided down.
    const QPoint clientLogical = onClient ? windowExtents.topLeft()
                                          : QPoint(int(std::floor(target.client.x() / scale)),
                                                   int(std::floor(target.client.y() / scale)));
    const QPoint inside = target.point - target.client.topLeft();
    const QPoint logical = clientLogical + QPoint(int(std::floor(inside.x() / scale)),
                                                  int(std::floor(inside.y() / scale)));
    // Down to the deepest object at the point, one level at a time.
    TAccessible deepest = window;
    for (int depth = 0; depth < 64; ++depth) {
        if (late())
            return giveUp("took too long", error);
        TGRef<AtspiComponent> component(atspi_accessible_get_component_iface(deepest.get()));
        if (!component)
            break;
        TAccessible child(atspi_component_get_accessible_at_point(
            component.get(), logical.x(), logical.y(), ATSPI_COORD_TYPE_SCREEN, error.out()));
        if (error)
            return giveUp("cannot find the object at the point:", error);
        if (!child || child.get() == deepest.get())
            break;
        deepest = child;
    }

    // Up to the control that holds it; the window itself is no control. Without one of the
    // known kinds, the nearest object that takes the focus (a toolkit's own widget).
    TAccessible control, focusable;
    int depth = 0;
    for (TAccessible at = deepest; at && at.get() != window.get();) {
        if (late() || ++depth > 64)
            return giveUp("took too long", error);
        if (IsControlKind(at.get())) {
            control = at;
            break;
        }
        if (!focusable && HasState(at.get(), ATSPI_STATE_FOCUSABLE))
            focusable = at;
        at = TAccessible(atspi_accessible_get_parent(at.get(), error.out()));
    }
    if (!control)
        control = focusable;
    if (!control) {
        qCDebug(lcX11) << "no control at" << target.point << "in process" << target.pid;
        return std::nullopt;
    }

    const std::optional<QRect> extents = Extents(control.get(), error);
    if (!extents || extents->isEmpty())
        return giveUp("cannot read the control's extents:", error);
    const QPoint offset = extents->topLeft() - clientLogical;
    const QRect device(target.client.topLeft() +
                           QPoint(qRound(offset.x() * scale), qRound(offset.y() * scale)),
                       QSize(qRound(extents->width() * scale), qRound(extents->height() * scale)));
    // Extents relative to the window rather than the screen (GTK4) land away from the point.
    const int slack = int(std::ceil(scale));
    if (!device.adjusted(-slack, -slack, slack, slack).contains(target.point))
        return giveUp("reports a control away from the point", error);
    // A control scrolled partly out of its window: the part the window shows.
    return device.intersected(target.client);
}

} // namespace snap
