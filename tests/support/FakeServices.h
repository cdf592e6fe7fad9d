#pragma once

// Fakes of the platform services for the offscreen tests, each with control methods.

#include "platform/services/PlatformServices.h"

#include <QList>
#include <QMap>
#include <QSet>

namespace snap {

// What the window system's frozen copies were asked to do, kept beyond their lifetime.
struct TFrozenLog {
    int made = 0;
    std::uintptr_t shownIn = 0;
    QList<QRect> inverted;
};

// The window system's frozen copy: a picture of its own, inverted where asked.
class TFakeFrozenScreen : public IFrozenScreen {
public:
    TFakeFrozenScreen(QImage image, bool refuses, TFrozenLog& log)
        : copy_(std::move(image)), refuse_(refuses), log_(log)
    {}
    bool ShowIn(std::uintptr_t window) override;
    void InvertCheckered(const QList<QRect>& rects) override;
    QImage Read() override { return copy_; }

private:
    QImage copy_;
    bool refuse_;
    TFrozenLog& log_;
};

class TFakeScreenReader : public IScreenReader {
public:
    QSize ScreenSize() override { return primary.isEmpty() ? image.size() : primary; }
    QImage Grab(const QRect& r) override;
    void PrepareGrab(const QRect& r) override { prepared.append({r, grabs.size()}); }
    using IScreenReader::FreezeScreen;
    std::unique_ptr<IFrozenScreen> FreezeScreen(const QRect& area) override;
    // Control: the screen's pixels; grabs made so far; an error message to raise instead.
    QImage image = QImage(1024, 768, QImage::Format_RGB32);
    // Control, for more than one monitor: where the image's top-left lies (relative to the
    // primary's top-left) and the primary's size (empty: the image's); the areas frozen.
    QPoint origin;
    QSize primary;
    QList<QRect> frozenAreas;
    QList<QRect> grabs;
    // Grabs announced: the rectangle, and how many grabs had been made then.
    QList<QPair<QRect, qsizetype>> prepared;
    QString failWith;
    // Control: whether the window system holds frozen copies, and whether they refuse to show;
    // what they were asked.
    bool holdsFrozenCopies = false;
    bool frozenRefuses = false;
    TFrozenLog frozen;
};

class TFakeWindowLocator : public IWindowLocator {
public:
    QPoint CursorPos() override { return cursor; }
    std::uintptr_t WindowFromPoint(const QPoint& p) override;
    QRect GetWindowRect(std::uintptr_t window) override { return windows.value(window); }
    // Control: the pointer, and windows by handle (the first one containing a point wins).
    QPoint cursor;
    QMap<std::uintptr_t, QRect> windows;
};

class TFakeMonitors : public IMonitors {
public:
    QList<TMonitor> Monitors() override
    {
        ++reads;
        return monitors;
    }
    // Control: the monitors, the primary first (one of the fake screen's size to start with).
    QList<TMonitor> monitors{{QStringLiteral("fake"), QRect(0, 0, 1024, 768), true}};
    int reads = 0;
};

class TFakeHotKeyService : public IHotKeyService {
    Q_OBJECT
public:
    bool Register(int index, int qtKey) override;
    QList<bool> RegisterMany(const QList<std::pair<int, int>>& keys) override;
    void UnregisterAll() override { registered.clear(); }
    // Control: keys held by another client (a key with its modifier bits); what is registered;
    // the keys of each RegisterMany; press a key.
    QSet<int> heldElsewhere;
    QMap<int, int> registered; // index -> key
    QList<QList<int>> batches;
    void Press(int qtKey);
};

class TFakeWindowManager : public IWindowManager {
    Q_OBJECT
public:
    bool HasWindowManager() override { return true; }
    void SetStayOnTop(QWidget* window, bool onTop) override;
    bool IsStayOnTop(QWidget* window) override { return onTop.contains(window); }
    bool SetShaded(QWidget* window, bool shaded) override;
    bool IsShaded(QWidget* window) override { return shadedSet.contains(window); }
    void WatchShade(QWidget*) override {}
    // Withdrawn windows stay visible to Qt: the fake hides nothing, it records.
    bool Withdraw(QWidget* window) override
    {
        if (!canWithdraw)
            return false;
        withdrawn.insert(window);
        return true;
    }
    void Reinstate(QWidget* window) override { withdrawn.remove(window); }
    // Control: what is on top or shaded; a shade made by the user through the window manager.
    QSet<QWidget*> onTop;
    QSet<QWidget*> shadedSet;
    int stayOnTopCalls = 0;
    bool canWithdraw = false;
    QSet<QWidget*> withdrawn;
    void UserShade(QWidget* window, bool shaded);
};

class TFakeDisplayInfo : public IDisplayInfo {
public:
    int BitsPerPixel() override { return bits; }
    int bits = 32;
};

class TFakeSystemInfo : public ISystemInfo {
public:
    TSystemFacts Version() override
    {
        ++versionReads;
        return facts;
    }
    TSystemFacts Memory() override
    {
        ++memoryReads;
        return facts;
    }
    TSystemFacts facts;
    int versionReads = 0;
    int memoryReads = 0;
};

// All fakes together, with typed access for the tests.
struct TFakeServices {
    TFakeServices();
    TPlatformServices services;
    std::shared_ptr<TFakeScreenReader> screen;
    std::shared_ptr<TFakeWindowLocator> locator;
    std::shared_ptr<TFakeHotKeyService> hotKeys;
    std::shared_ptr<TFakeWindowManager> windowManager;
    std::shared_ptr<TFakeDisplayInfo> display;
    std::shared_ptr<TFakeSystemInfo> system;
    std::shared_ptr<TFakeMonitors> monitors;
};

} // namespace snap
