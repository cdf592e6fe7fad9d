#pragma once

#include "platform/services/PlatformServices.h"

#include <QHash>
#include <QPointer>

namespace snap {

// The window under a point, found by walking the X window tree (the pointer's own child is
// useless while an overlay covers the screen). Handles are X window ids, except for widgets
// of this process, which get handles of their own with the top bit set.
class TX11WindowLocator : public IWindowLocator {
public:
    QPoint CursorPos() override;
    std::uintptr_t WindowFromPoint(const QPoint& p) override;
    QRect GetWindowRect(std::uintptr_t window) override;

    static constexpr std::uintptr_t WidgetTag = std::uintptr_t(1)
                                                << (sizeof(std::uintptr_t) * 8 - 1);

private:
    std::uintptr_t HandleFor(QWidget* widget);

    QHash<std::uintptr_t, QPointer<QWidget>> widgets_;
    std::uintptr_t nextHandle_ = 1;
};

} // namespace snap
