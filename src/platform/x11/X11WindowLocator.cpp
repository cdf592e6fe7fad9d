#include "platform/x11/X11WindowLocator.h"

#include "platform/x11/X11AccessibleLocator.h"
#include "platform/x11/X11Connection.h"

#include "toolkit/core/Log.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <optional>
#include <vector>

namespace snap {

namespace {

struct TNode {
    xcb_window_t id = 0;
    QRect outer; // in the parent's coordinates, border included
    int border = 0;
    bool overrideRedirect = false;
};

// Outer rectangle of a window in root coordinates; empty when it is gone.
QRect RootRect(xcb_connection_t* c, xcb_window_t w)
{
    auto geometry = x11::Reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
    auto where = x11::Reply(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, w, x11::Root(), 0, 0), nullptr));
    if (!geometry || !where)
        return QRect();
    const int b = geometry->border_width;
    return QRect(where->dst_x - b, where->dst_y - b, geometry->width + 2 * b,
                 geometry->height + 2 * b);
}

// The top-most viewable InputOutput child of parent containing p (parent coordinates) that
// accept takes, when given.
bool ChildAt(xcb_connection_t* c, xcb_window_t parent, const QPoint& p, TNode& found,
             const std::function<bool(const TNode&)>& accept = {})
{
    auto tree = x11::Reply(xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr));
    if (!tree)
        return false;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int n = xcb_query_tree_children_length(tree.get());
    // Ask for everything first, then read: one round trip per level instead of two per child.
    std::vector<xcb_get_window_attributes_cookie_t> attributes(n);
    std::vector<xcb_get_geometry_cookie_t> geometries(n);
    for (int i = 0; i < n; ++i) {
        attributes[i] = xcb_get_window_attributes(c, children[i]);
        geometries[i] = xcb_get_geometry(c, children[i]);
    }
    bool have = false;
    for (int i = n - 1; i >= 0; --i) { // children come bottom to top
        auto a = x11::Reply(xcb_get_window_attributes_reply(c, attributes[i], nullptr));
        auto g = x11::Reply(xcb_get_geometry_reply(c, geometries[i], nullptr));
        if (have || !a || !g)
            continue;
        if (a->map_state != XCB_MAP_STATE_VIEWABLE || a->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        const QRect outer(g->x, g->y, g->width + 2 * g->border_width,
                          g->height + 2 * g->border_width);
        if (!outer.contains(p))
            continue;
        const TNode node{children[i], outer, g->border_width, a->override_redirect != 0};
        if (accept && !accept(node))
            continue;
        found = node;
        have = true;
    }
    return have;
}

bool HasWmState(xcb_connection_t* c, xcb_window_t w)
{
    const xcb_atom_t wmState = x11::Atom("WM_STATE");
    auto reply = x11::Reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
    return reply && reply->type != XCB_ATOM_NONE;
}

// The client inside a top-level window: the window carrying WM_STATE within its frame (a few
// levels down at most), else the window itself (no window manager, override-redirect).
xcb_window_t FindClient(xcb_connection_t* c, xcb_window_t top)
{
    if (HasWmState(c, top))
        return top;
    std::vector<xcb_window_t> level{top};
    for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
        std::vector<xcb_window_t> next;
        for (const xcb_window_t w : level) {
            auto tree = x11::Reply(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
            if (!tree)
                continue;
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
                if (HasWmState(c, children[i]))
                    return children[i];
                next.push_back(children[i]);
            }
        }
        level = std::move(next);
    }
    return top;
}

// What the user sees of a top-level window (a child of the root), in root coordinates: its
// client without the invisible borders it declares; null where it declares none.
QRect ShownRect(xcb_connection_t* c, xcb_window_t top, xcb_window_t client = 0)
{
    if (!client)
        client = FindClient(c, top);
    const QList<std::uint32_t> extents =
        x11::Property32(client, x11::Atom("_GTK_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
    if (extents.isEmpty())
        return QRect();
    const QRect shown = x11::VisibleClient(RootRect(c, client), extents);
    if (shown.isNull())
        qCWarning(lcX11) << "window" << client
                         << "declares frame extents that do not fit it:" << extents
                         << "- taken whole";
    return shown;
}

// A window's title: _NET_WM_NAME (UTF-8), else WM_NAME (Latin-1); a few hundred bytes at most.
QString WindowTitle(xcb_connection_t* c, xcb_window_t w)
{
    const auto read = [&](xcb_atom_t property, xcb_atom_t type) -> std::optional<QByteArray> {
        auto reply = x11::Reply(
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 256), nullptr));
        if (!reply || reply->type == XCB_ATOM_NONE || reply->format != 8)
            return std::nullopt;
        return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                          xcb_get_property_value_length(reply.get()));
    };
    if (const auto name = read(x11::Atom("_NET_WM_NAME"), x11::Atom("UTF8_STRING")))
        return QString::fromUtf8(*name);
    if (const auto name = read(XCB_ATOM_WM_NAME, XCB_ATOM_STRING))
        return QString::fromLatin1(*name);
    return QString();
}

QWidget* OwnWidget(xcb_window_t w)
{
    for (QWindow* window : QGuiApplication::allWindows())
        if (window->handle() && static_cast<xcb_window_t>(window->winId()) == w)
            return QWidget::find(static_cast<WId>(w));
    return nullptr;
}

} // namespace

QRect x11::VisibleClient(const QRect& client, const QList<std::uint32_t>& extents)
{
    if (extents.size() != 4 || client.isEmpty())
        return QRect();
    const std::int64_t left = extents[0], right = extents[1], top = extents[2], bottom = extents[3];
    if (left + right >= client.width() || top + bottom >= client.height())
        return QRect();
    return client.adjusted(int(left), int(top), -int(right), -int(bottom));
}

TX11WindowLocator::TX11WindowLocator(bool controlsInOtherPrograms)
{
    if (controlsInOtherPrograms)
        accessible_ = std::make_unique<TX11AccessibleLocator>();
}
TX11WindowLocator::~TX11WindowLocator() = default;

QPoint TX11WindowLocator::CursorPos()
{
    xcb_connection_t* c = x11::Connection();
    if (!c)
        return QPoint();
    auto reply = x11::Reply(xcb_query_pointer_reply(c, xcb_query_pointer(c, x11::Root()), nullptr));
    if (!reply)
        return QPoint();
    return QPoint(reply->root_x, reply->root_y) - x11::PrimaryGeometry().topLeft();
}

std::uintptr_t TX11WindowLocator::HandleFor(QWidget* widget)
{
    for (auto it = widgets_.begin(); it != widgets_.end();) {
        if (!it.value())
            it = widgets_.erase(it);
        else if (it.value() == widget)
            return it.key();
        else
            ++it;
    }
    const std::uintptr_t handle = WidgetTag | nextHandle_++;
    widgets_.insert(handle, widget);
    return handle;
}

std::uintptr_t TX11WindowLocator::HandleFor(const QRect& control)
{
    if (controls_.size() > 64) // handles live for one capture; keep a few
        controls_.clear();
    const std::uintptr_t handle = AccessibleTag | nextHandle_++;
    controls_.insert(handle, control);
    return handle;
}

std::uintptr_t TX11WindowLocator::WindowFromPoint(const QPoint& p)
{
    xcb_connection_t* c = x11::Connection();
    if (!c)
        return 0;
    const QPoint rootPoint = p + x11::PrimaryGeometry().topLeft();

    // The path from the root's child down to the deepest window containing the point.
    std::vector<TNode> path;
    xcb_window_t parent = x11::Root();
    QPoint local = rootPoint;
    TNode node;
    // In a top-level window's invisible shadow the user points at what lies beneath it.
    const auto seen = [&](const TNode& top) {
        const QRect shown = ShownRect(c, top.id);
        return shown.isNull() || shown.contains(rootPoint);
    };
    bool found = ChildAt(c, parent, local, node, seen);
    while (found) {
        path.push_back(node);
        parent = node.id;
        // Children are placed inside the parent's border.
        local -= node.outer.topLeft() + QPoint(node.border, node.border);
        found = ChildAt(c, parent, local, node);
    }
    if (path.empty())
        return 0;

    // The client: the root's child itself without a window manager or for override-redirect
    // windows (menus, overlays), otherwise the window carrying WM_STATE inside the frame.
    std::size_t client = 0;
    const bool managed = x11::WindowManagerCheck() != 0 && !path.front().overrideRedirect;
    if (managed) {
        client = path.size();
        for (std::size_t i = 0; i < path.size(); ++i)
            if (HasWmState(c, path[i].id)) {
                client = i;
                break;
            }
        if (client == path.size()) // on the frame's own decorations
            return path.front().id;
    }

    // One of our own windows: the widget under the point.
    for (std::size_t i = path.size(); i-- > client;) {
        if (QWidget* own = OwnWidget(path[i].id)) {
            const QRect onRoot = RootRect(c, path[i].id);
            const qreal dpr = own->devicePixelRatioF();
            const QPoint inside((rootPoint.x() - onRoot.x()) / dpr,
                                (rootPoint.y() - onRoot.y()) / dpr);
            QWidget* child = own->childAt(inside);
            if (child)
                return HandleFor(child);
            break;
        }
    }
    // Another program's client window: the control under the point, when its toolkit tells.
    if (accessible_ && client < path.size()) {
        const xcb_window_t clientId = path[client].id;
        const QList<std::uint32_t> pid =
            x11::Property32(clientId, x11::Atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
        if (!pid.isEmpty()) {
            const TX11AccessibleLocator::TTarget target{
                rootPoint, pid.front(), RootRect(c, clientId), RootRect(c, path.front().id)};
            if (const std::optional<QRect> control = accessible_->ControlAt(target))
                return HandleFor(*control);
        } else {
            qCWarning(lcX11) << "window" << clientId << "names no process: no control lookup";
        }
    }
    if (path.size() - 1 > client)
        return path.back().id; // a child window: its own rectangle
    return path.front().id;    // a top-level window: its frame
}

QRect TX11WindowLocator::GetWindowRect(std::uintptr_t window)
{
    xcb_connection_t* c = x11::Connection();
    if (!c || !window)
        return QRect();
    const QPoint origin = x11::PrimaryGeometry().topLeft();
    if ((window & (WidgetTag | AccessibleTag)) == AccessibleTag) {
        const QRect control = controls_.value(window);
        return control.isNull() ? control : control.translated(-origin);
    }
    if (window & WidgetTag) {
        QWidget* widget = widgets_.value(window);
        if (!widget || !widget->isVisible())
            return QRect();
        QWidget* top = widget->window();
        const QRect topRect = RootRect(c, static_cast<xcb_window_t>(top->winId()));
        if (topRect.isNull())
            return QRect();
        const qreal dpr = top->devicePixelRatioF();
        const QPoint offset = widget->mapTo(top, QPoint(0, 0)) * dpr;
        return QRect(topRect.topLeft() + offset - origin,
                     QSize(qRound(widget->width() * dpr), qRound(widget->height() * dpr)));
    }
    auto w = static_cast<xcb_window_t>(window);
    xcb_window_t client = 0;
    bool topLevel = false;
    // A managed client stands for its frame: the root's child holding it.
    if (HasWmState(c, w)) {
        client = w;
        for (xcb_window_t at = w;;) {
            auto tree = x11::Reply(xcb_query_tree_reply(c, xcb_query_tree(c, at), nullptr));
            if (!tree || !tree->parent)
                break;
            if (tree->parent == tree->root) {
                w = at;
                topLevel = true;
                break;
            }
            at = tree->parent;
        }
    } else {
        auto tree = x11::Reply(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
        topLevel = tree && tree->parent == tree->root;
    }
    // A top-level window as the user sees it.
    if (topLevel) {
        const QRect shown = ShownRect(c, w, client);
        if (!shown.isNull())
            return shown.translated(-origin);
    }
    const QRect r = RootRect(c, w);
    return r.isNull() ? r : r.translated(-origin);
}

TX11WindowLocator::TPreview TX11WindowLocator::Preview(const QPoint& p,
                                                       const QList<std::uintptr_t>& skip)
{
    xcb_connection_t* c = x11::Connection();
    if (!c)
        return {};
    const QPoint rootPoint = p + x11::PrimaryGeometry().topLeft();
    const auto seen = [&](const TNode& top) {
        if (skip.contains(std::uintptr_t(top.id)))
            return false;
        const QRect shown = ShownRect(c, top.id);
        return shown.isNull() || shown.contains(rootPoint);
    };
    TNode top;
    if (!ChildAt(c, x11::Root(), rootPoint, top, seen))
        return {};
    const xcb_window_t client = FindClient(c, top.id);
    if (titles_.size() > 64 || !titlesAge_.isValid() || titlesAge_.elapsed() > 1000) {
        titles_.clear();
        titlesAge_.start();
    }
    auto title = titles_.find(client);
    if (title == titles_.end())
        title = titles_.insert(client, WindowTitle(c, client));
    return {top.id, GetWindowRect(top.id), *title};
}

} // namespace snap
