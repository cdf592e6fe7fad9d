#pragma once

#include "platform/services/PlatformServices.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <memory>

namespace snap {

class TX11AccessibleLocator;

namespace x11 {

// A window that draws its own frame (client-side decorations) declares invisible borders for
// its shadows in _GTK_FRAME_EXTENTS: left, right, top, bottom. What the user sees of it is the
// client's rectangle without them; extents that are not four, or that leave nothing, are no
// declaration and the client is taken whole.
QRect VisibleClient(const QRect& client, const QList<std::uint32_t>& extents);

} // namespace x11

// The window under a point, found by walking the X window tree (the pointer's own child is
// useless while an overlay covers the screen). A top-level window is what the user sees of it:
// its invisible shadow borders are neither picked nor captured. Handles are X window ids, except
// for widgets of this process, which get handles of their own with the top bit set, and controls
// inside other programs found through the accessibility bus, tagged with the next bit.
class TX11WindowLocator : public IWindowLocator {
public:
    // Without controls, another program's window is only ever its X window.
    explicit TX11WindowLocator(bool controlsInOtherPrograms = true);
    ~TX11WindowLocator() override;
    QPoint CursorPos() override;
    std::uintptr_t WindowFromPoint(const QPoint& p) override;
    QRect GetWindowRect(std::uintptr_t window) override;
    // The top-level window at p and its title: no accessibility lookup, which may wait on the
    // program under the pointer.
    TPreview Preview(const QPoint& p, const QList<std::uintptr_t>& skip) override;

    static constexpr std::uintptr_t WidgetTag = std::uintptr_t(1)
                                                << (sizeof(std::uintptr_t) * 8 - 1);
    static constexpr std::uintptr_t AccessibleTag = WidgetTag >> 1;

private:
    std::uintptr_t HandleFor(QWidget* widget);
    std::uintptr_t HandleFor(const QRect& control);

    QHash<std::uintptr_t, QPointer<QWidget>> widgets_;
    std::uintptr_t nextHandle_ = 1;
    std::unique_ptr<TX11AccessibleLocator> accessible_;
    QHash<std::uintptr_t, QRect> controls_; // root rectangles, as found at the lookup
    // Titles by client window, read again after a second: a title changes now and then.
    QHash<std::uintptr_t, QString> titles_;
    QElapsedTimer titlesAge_;
};

} // namespace snap
