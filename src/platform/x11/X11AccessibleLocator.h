#pragma once

// The control under a point inside another program, found through the accessibility bus.
// Modern toolkits draw all their controls inside one X window; the bus is the only place that
// knows where a button or an edit field lies. Every doubt answers "nothing" so that the caller
// falls back to the X window.

#include <QRect>
#include <cstdint>
#include <memory>
#include <optional>

namespace snap {

class TX11AccessibleLocator {
public:
    // The X window the pointer is on, as the window tree and the window manager see it.
    struct TTarget {
        QPoint point;      // root coordinates, device pixels
        std::uint32_t pid; // the client's _NET_WM_PID
        QRect client;      // the client window in root coordinates
        QRect frame;       // its window-manager frame (the client itself without one)
    };

    TX11AccessibleLocator();
    ~TX11AccessibleLocator();
    TX11AccessibleLocator(const TX11AccessibleLocator&) = delete;
    TX11AccessibleLocator& operator=(const TX11AccessibleLocator&) = delete;

    // Root rectangle (device pixels) of the control under target.point inside target's
    // window; nothing when the bus, the program or its answer cannot be trusted, and also
    // when the point is on the window itself rather than on a control.
    std::optional<QRect> ControlAt(const TTarget& target);

    // How long one call to another program may take before the lookup gives up.
    static constexpr int TimeoutMs = 200;

private:
    struct TState;
    std::unique_ptr<TState> d_;
};

} // namespace snap
