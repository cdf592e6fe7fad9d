/*
 * Stands in for the desktop's services with in-memory objects: screen reads come from one image,
 * and windows, hot keys and shading live in containers. Calls are recorded as they arrive, some
 * even when they then fail, so a caller can check what was asked. The constructor puts the same
 * shared objects into the services bundle, so a change made through a fake's own member is what
 * users of the bundle meet.
 */
#include "support/FakeServices.h"

#include "toolkit/core/Exceptions.h"

#include <QPainter>

namespace snap {

bool TFakeFrozenScreen::ShowIn(std::uintptr_t window)
{
    if (refuse_)
        return false;
    log_.shownIn = window;
    return true;
}

// Flips the colour bits, not the top byte, of pixels whose x + y is even: (2,4) changes, (2,5)
// does not. A second call with the same rectangle restores them, and so does an overlap within one
// list.
void TFakeFrozenScreen::InvertCheckered(const QList<QRect>& rects)
{
    log_.inverted += rects;
    for (const QRect& r : rects)
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (((x + y) & 1) == 0 && copy_.rect().contains(x, y))
                    copy_.setPixel(x, y, copy_.pixel(x, y) ^ 0x00ffffffu);
}

std::unique_ptr<IFrozenScreen> TFakeScreenReader::FreezeScreen(const QRect& area)
{
    if (!holdsFrozenCopies)
        return nullptr;
    ++frozen.made;
    frozenAreas.append(area);
    return std::make_unique<TFakeFrozenScreen>(image.copy(area.translated(-origin)), frozenRefuses,
                                               frozen);
}

QImage TFakeScreenReader::Grab(const QRect& r)
{
    grabs.append(r);
    if (!failWith.isEmpty())
        throw Exception(failWith);
    // Parts of the request beyond the image stay black. With origin (-100,0), a 100x50 request at
    // (-150,0) overlaps from x = -100, so image column 0 lands at column 50 of the result.
    QImage out(r.size(), image.format());
    out.fill(Qt::black);
    const QRect onScreen = r.intersected(image.rect().translated(origin));
    if (!onScreen.isEmpty()) {
        QPainter p(&out);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(onScreen.topLeft() - r.topLeft(), image, onScreen.translated(-origin));
    }
    return out;
}

std::uintptr_t TFakeWindowLocator::WindowFromPoint(const QPoint& p)
{
    for (auto it = windows.cbegin(); it != windows.cend(); ++it)
        if (it.value().contains(p))
            return it.key();
    return 0;
}

bool TFakeHotKeyService::Register(int index, int qtKey)
{
    if (heldElsewhere.contains(qtKey))
        return false;
    registered.insert(index, qtKey);
    return true;
}

QList<bool> TFakeHotKeyService::RegisterMany(const QList<std::pair<int, int>>& keys)
{
    QList<int> batch;
    for (const auto& key : keys)
        batch << key.second;
    batches << batch;
    return IHotKeyService::RegisterMany(keys);
}

void TFakeHotKeyService::Press(int qtKey)
{
    for (auto it = registered.cbegin(); it != registered.cend(); ++it)
        if (it.value() == qtKey) {
            // Returns straight after the signal, so a handler may change the registrations without
            // the loop using a stale iterator.
            emit HotKey(it.key());
            return;
        }
}

void TFakeWindowManager::SetStayOnTop(QWidget* window, bool top)
{
    ++stayOnTopCalls;
    if (top)
        onTop.insert(window);
    else
        onTop.remove(window);
}

bool TFakeWindowManager::SetShaded(QWidget* window, bool shaded)
{
    // Asking for the state the window already has succeeds without a signal, so listeners hear
    // real changes only.
    if (shaded == shadedSet.contains(window))
        return true;
    if (shaded)
        shadedSet.insert(window);
    else
        shadedSet.remove(window);
    emit ShadeChanged(window, shaded);
    return true;
}

void TFakeWindowManager::UserShade(QWidget* window, bool shaded)
{
    SetShaded(window, shaded);
}

TFakeServices::TFakeServices()
    : screen(std::make_shared<TFakeScreenReader>()),
      locator(std::make_shared<TFakeWindowLocator>()),
      hotKeys(std::make_shared<TFakeHotKeyService>()),
      windowManager(std::make_shared<TFakeWindowManager>()),
      display(std::make_shared<TFakeDisplayInfo>()), system(std::make_shared<TFakeSystemInfo>()),
      monitors(std::make_shared<TFakeMonitors>())
{
    screen->image.fill(Qt::darkCyan);
    // The fakes stand in for an X11 session's services, which can do everything.
    services.Capabilities = TCapabilities::Everything(QStringLiteral("x11"));
    services.Screen = screen;
    services.Locator = locator;
    services.HotKeys = hotKeys;
    services.WindowManager = windowManager;
    services.Display = display;
    services.System = system;
    services.Monitors = monitors;
}

} // namespace snap
