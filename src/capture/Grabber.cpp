/*
 * Reads parts of the screen into new bitmaps, blacking whatever lies off the monitors of the
 * capture. Rectangle, desktop and window grabs all end in the GrabScreenRect that takes a space,
 * so the size checks and the blacking sit in one place. A default space stands for a capture
 * without limits. PrepareDesktop announces to the reader the same rectangle that GrabDesktop later
 * reads, so the two must choose it alike.
 */
#include "capture/IDlgUt.h"

#include "toolkit/core/SafeMath.h"
#include "toolkit/forms/Forms.h"

namespace snap {

std::unique_ptr<TBitmap> GrabScreenRect(IScreenReader& screen, std::int32_t left, std::int32_t top,
                                        std::int32_t right, std::int32_t bottom)
{
    return GrabScreenRect(screen, TCaptureSpace(), left, top, right, bottom);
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
    return GrabWindow(screen, locator, window, TCaptureSpace());
}

std::unique_ptr<TBitmap> GrabScreenRect(IScreenReader& screen, const TCaptureSpace& space,
                                        std::int32_t left, std::int32_t top, std::int32_t right,
                                        std::int32_t bottom)
{
    // Both corners are any 32-bit values, so a plain subtraction could overflow before the
    // rectangle is built.
    const std::int32_t width = CheckedSub(right, left);
    const std::int32_t height = CheckedSub(bottom, top);
    const QRect r(left, top, width, height);
    QImage image = screen.Grab(r);
    space.BlackOutside(image, r);
    return std::make_unique<TBitmap>(std::move(image));
}

std::unique_ptr<TBitmap> GrabDesktop(IScreenReader& screen, const TCaptureSpace& space)
{
    if (!space.Limited())
        return GrabDesktop(screen);
    // The box can start left of or above the primary: left -1920 and width 3840 give an exclusive
    // right edge of 1920.
    const QRect all = space.Bounds();
    return GrabScreenRect(screen, space, all.left(), all.top(), all.left() + all.width(),
                          all.top() + all.height());
}

void PrepareDesktop(IScreenReader& screen, const TCaptureSpace& space)
{
    if (!space.Limited())
        return PrepareDesktop(screen);
    screen.PrepareGrab(space.Bounds());
}

std::unique_ptr<TBitmap> GrabWindow(IScreenReader& screen, IWindowLocator& locator,
                                    std::uintptr_t window, const TCaptureSpace& space)
{
    // No window under the point: the desktop itself.
    if (window == 0)
        return space.Limited() ? GrabDesktop(screen, space) : GrabDesktop(screen);
    const QRect r = locator.GetWindowRect(window);
    // QRect's right and bottom are the last pixels inside, hence the 1: a window over columns 100
    // to 299 is grabbed up to 300, 200 wide.
    return GrabScreenRect(screen, space, r.left(), r.top(), CheckedAdd(r.right(), 1),
                          CheckedAdd(r.bottom(), 1));
}

} // namespace snap
