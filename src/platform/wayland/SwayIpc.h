#pragma once

// sway's IPC: one request at a time over the socket SWAYSOCK names, framed as "i3-ipc", the
// payload's length and the message type (both 32-bit, in this machine's byte order), then the
// payload; the reply comes framed the same way.

#include "platform/services/PlatformServices.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>

namespace snap::sway {

enum EMessage : std::uint32_t {
    RunCommand = 0,
    GetOutputs = 3,
    GetTree = 4,
    GetVersion = 7,
    GetBindingModes = 8,
    GetConfig = 9,
};

// SWAYSOCK; empty where it is not set.
QString SocketPath();

// The reply's payload to one request. Raises snap::Exception when the socket does not answer,
// the reply is not framed as sway frames it, or it takes longer than timeoutMs.
QByteArray Request(const QString& socket, std::uint32_t type, const QByteArray& payload = {},
                   int timeoutMs = 1000);

// True when sway answers a version request on socket.
bool Answers(const QString& socket);

// A window as the user sees it: its container's rectangle in the layout, borders and title bar
// included.
struct TWindow {
    std::int64_t id = 0;
    QRect rect;
    bool floating = false;
    QString shell; // "xdg_shell" or "xwayland"
};

// What the tree says about the screen: the windows that can be seen, topmost first (a
// fullscreen window, then the floating ones from the top of their stack, then the tiled ones);
// the primary output (as PrimaryOutput picks it among the tree's outputs) and its scale.
struct TLayout {
    QList<TWindow> windows;
    QRect primary;
    double scale = 1;
    // Layout to the primary's device pixels from its top-left, and back.
    QPoint ToDevice(const QPoint& p) const;
    QRect ToDevice(const QRect& r) const;
    QPoint FromDevice(const QPoint& p) const;
};

// The layout GET_TREE's reply describes. Raises snap::Exception on a reply that is no tree.
TLayout ParseTree(const QByteArray& json);

// The topmost window at p (layout coordinates); nullptr on the bare background.
const TWindow* WindowAt(const TLayout& layout, const QPoint& p);

} // namespace snap::sway

namespace snap {

// The window under a point on sway: the tree sway's IPC reports, the pointer where pointer()
// says (in layout coordinates: XWayland's root, which knows where the picker's button went up).
// Handles are sway's container ids. Coordinates are the primary output's device pixels, as the
// screen reader's. Raises snap::Exception when sway does not answer.
class TSwayWindowLocator : public IWindowLocator {
public:
    TSwayWindowLocator(QString socket, std::function<QPoint()> pointer);
    QPoint CursorPos() override;
    std::uintptr_t WindowFromPoint(const QPoint& p) override;
    QRect GetWindowRect(std::uintptr_t window) override;

private:
    sway::TLayout Read();
    QString socket_;
    std::function<QPoint()> pointer_;
    QHash<std::uintptr_t, QRect> rects_; // device rectangles, as found at the lookup
};

} // namespace snap
