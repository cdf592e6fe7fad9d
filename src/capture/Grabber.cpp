/*
 * Works out the edges of a capture and reads that rectangle through the screen reader. The desktop
 * and window routines pass their edges on to GrabScreenRect, which makes the bitmap that the
 * caller then owns.
 */
#include "capture/IDlgUt.h"

#include "toolkit/core/SafeMath.h"
#include "toolkit/forms/Forms.h"

namespace snap {

std::unique_ptr<TBitmap> GrabScreenRect(IScreenReader& screen, std::int32_t left, std::int32_t top,
                                        std::int32_t right, std::int32_t bottom)
{
    const std::int32_t width = CheckedSub(right, left);
    const std::int32_t height = CheckedSub(bottom, top);
    return std::make_unique<TBitmap>(screen.Grab(QRect(left, top, width, height)));
}

std::unique_ptr<TBitmap> GrabDesktop(IScreenReader& screen)
{
    const QSize size = screen.ScreenSize();
    return GrabScreenRect(screen, 0, 0, size.width(), size.height());
}

void PrepareDesktop(IScreenReader& screen)
{
    screen.PrepareGrab(QRect(QPoint(0, 0), screen.ScreenSize()));
}

std::unique_ptr<TBitmap> GrabWindow(IScreenReader& screen, IWindowLocator& locator,
                                    std::uintptr_t window)
{
    // No window under the point: the desktop itself.
    if (window == 0)
        return GrabDesktop(screen);
    const QRect r = locator.GetWindowRect(window);
    // QRect's right() and bottom() name the last pixel inside, while GrabScreenRect takes
    // exclusive edges: left 10 with width 5 gives right() 14, passed as 15, so 5 columns are read.
    return GrabScreenRect(screen, r.left(), r.top(), CheckedAdd(r.right(), 1),
                          CheckedAdd(r.bottom(), 1));
}

} // namespace snap
