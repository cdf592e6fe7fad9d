#pragma once

// One small interface per service the program needs from the window system. The X11
// implementations live in platform/x11, the fakes used by the tests in
// tests/support/FakeServices.h.

#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <cstdint>
#include <memory>
#include <utility>

class QWidget;

namespace snap {

// Reads screen pixels. Coordinates are device pixels relative to the primary monitor's top-left.
// A copy of the screen that the window system holds itself and shows as one window's
// background: an overlay then shows the frozen screen without the program copying its pixels.
class IFrozenScreen {
public:
    virtual ~IFrozenScreen() = default;
    // Makes the copy the background of the native window (placed over the copy) and shows it
    // there; false where that window cannot take it.
    virtual bool ShowIn(std::uintptr_t window) = 0;
    // Inverts every other pixel of the rectangles (the checkerboard with (0, 0) inverted, in the
    // copy's coordinates) and shows the change.
    virtual void InvertCheckered(const QList<QRect>& rects) = 0;
    // The copy as it is now, with what was inverted.
    virtual QImage Read() = 0;
    // Just r of it (in the copy's coordinates, within it).
    virtual QImage ReadArea(const QRect& r) { return Read().copy(r); }
};

class IScreenReader {
public:
    virtual ~IScreenReader() = default;
    // The area of the screen frozen in the window system, where it can hold the copy itself;
    // nullptr where it cannot (the caller then grabs and shows a copy of its own).
    virtual std::unique_ptr<IFrozenScreen> FreezeScreen(const QRect& /*area*/) { return nullptr; }
    // The whole primary screen.
    std::unique_ptr<IFrozenScreen> FreezeScreen()
    {
        return FreezeScreen(QRect(QPoint(0, 0), ScreenSize()));
    }
    // Size of the primary monitor in device pixels.
    virtual QSize ScreenSize() = 0;
    // Pixels of r in the screen's own format (RGB32 at depth 24/32, RGB16 at depth 16). A
    // rectangle partly off the screen still gives an image of r's full size, black off screen.
    // Raises snap::Exception with a clear message when the screen cannot be read.
    virtual QImage Grab(const QRect& r) = 0;
    // A grab of r follows after a wait: the reader may get ready for it meanwhile, so that the
    // grab itself is a plain copy. Nothing is read for the caller; an error is left to the grab.
    virtual void PrepareGrab(const QRect& /*r*/) {}
};

// A monitor of the desktop, in device pixels relative to the primary monitor's top-left: one
// left of or above the primary has negative coordinates.
struct TMonitor {
    QString Name;
    QRect Geometry;
    bool Primary = false;
    friend bool operator==(const TMonitor&, const TMonitor&) = default;
};

// The monitors the desktop shows (RandR 1.5 monitors on X11).
class IMonitors {
public:
    virtual ~IMonitors() = default;
    // As they are now, the primary first; empty only where there is no screen at all.
    virtual QList<TMonitor> Monitors() = 0;
};

// Which monitors a capture covers, from the capture options.
enum class TCaptureOn { PrimaryMonitor = 0, MonitorUnderPointer = 1, AllMonitors = 2 };

// The window under a point (GetCursorPos, WindowFromPoint, GetWindowRect).
class IWindowLocator {
public:
    virtual ~IWindowLocator() = default;
    virtual QPoint CursorPos() = 0;
    // The deepest window or control at p; 0 when there is none.
    virtual std::uintptr_t WindowFromPoint(const QPoint& p) = 0;
    // Outer rectangle of the window (frame included for top-level windows).
    virtual QRect GetWindowRect(std::uintptr_t window) = 0;

    // What a pick at p would take, shown to the user before the release: the window, its
    // rectangle and a name for it (a window's title; empty where it has none). Asked at each
    // pointer move, so it never waits on another program; the program's own windows in skip
    // (native ids) are looked past.
    struct TPreview {
        std::uintptr_t Window = 0;
        QRect Rect;
        QString Name;
    };
    virtual TPreview Preview(const QPoint& p, const QList<std::uintptr_t>& /*skip*/)
    {
        const std::uintptr_t window = WindowFromPoint(p);
        return {window, window ? GetWindowRect(window) : QRect(), QString()};
    }
};

// System-wide hot keys by index.
class IHotKeyService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Grabs key under number index; false when another client holds it. The key is a Qt::Key,
    // with Qt::KeyboardModifier bits for a chord (QKeyCombination::toCombined()); a service that
    // cannot grab chords refuses them.
    virtual bool Register(int index, int qtKey) = 0;
    // Several keys at once, (index, key) each, for a retry of keys another client held: one
    // answer each, in order. Where the service can, every key costs one round trip together.
    virtual QList<bool> RegisterMany(const QList<std::pair<int, int>>& keys)
    {
        QList<bool> done;
        for (const auto& [index, qtKey] : keys)
            done << Register(index, qtKey);
        return done;
    }
    virtual void UnregisterAll() = 0;
signals:
    void HotKey(int index);
};

// What the window manager does for a top-level window.
class IWindowManager : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool HasWindowManager() = 0;
    // Above all normal windows, without recreating the native window.
    virtual void SetStayOnTop(QWidget* window, bool onTop) = 0;
    virtual bool IsStayOnTop(QWidget* window) = 0;
    // Rolled up to the caption bar (shade state). SetShaded returns false where it cannot shade.
    virtual bool SetShaded(QWidget* window, bool shaded) = 0;
    virtual bool IsShaded(QWidget* window) = 0;
    // Starts watching window for shade changes made by the user through the window manager.
    virtual void WatchShade(QWidget* window) = 0;
    // Takes a shown top-level window off the screen and puts it back without Qt hiding and
    // re-showing its widgets, so that coming back costs the same however many child windows it
    // holds; its window-manager state (on top, maximized) comes back with it. Withdraw returns
    // false where it cannot: the caller hides the widget instead.
    virtual bool Withdraw(QWidget* window) = 0;
    virtual void Reinstate(QWidget* window) = 0;
signals:
    void ShadeChanged(QWidget* window, bool shaded);
};

// The display's bits per pixel (GetDeviceCaps BITSPIXEL).
class IDisplayInfo {
public:
    virtual ~IDisplayInfo() = default;
    virtual int BitsPerPixel() = 0;
};

// Facts for the about box (version, processor, memory).
struct TSystemFacts {
    std::uint32_t PlatformId = 0; // 0 Win32s, 1 Windows 95, 2 Windows NT, other: this platform
    QString PlatformName;         // used when PlatformId has no name of its own
    std::uint32_t MajorVersion = 0;
    std::uint32_t MinorVersion = 0;
    std::uint32_t ProcessorType = 0;
    std::uint64_t TotalPhys = 0;     // bytes
    std::uint64_t AvailPageFile = 0; // bytes: memory plus swap still available
    std::uint32_t MemoryLoad = 0;    // percent
};

class ISystemInfo {
public:
    virtual ~ISystemInfo() = default;
    virtual TSystemFacts Version() = 0; // version and processor fields
    virtual TSystemFacts Memory() = 0;  // memory fields, read afresh at each call
};

// The four captures, in menu order.
enum class TCaptureKind { Desktop = 0, Area = 1, Window = 2, Icon = 3 };

// What this session's services can do. Commands ask before they make a window, so a capture that
// cannot run here is refused with its reason and leaves nothing behind. The loader makes them
// with the services; a set made otherwise allows nothing until it is told what its services do.
struct TCapabilities {
    QString Session = QStringLiteral("none"); // "x11", "wayland" or "none"
    bool GlobalHotKeys = false;               // keys work while another program has the focus
    // By TCaptureKind; empty when the capture can run.
    QString CaptureRefusal[4] = {NotLoaded(), NotLoaded(), NotLoaded(), NotLoaded()};
    QString Refusal(TCaptureKind kind) const { return CaptureRefusal[static_cast<int>(kind)]; }
    bool CanCapture(TCaptureKind kind) const { return Refusal(kind).isEmpty(); }

    // Every capture, and the keys wherever the focus is.
    static TCapabilities Everything(const QString& session);
    static QString NotLoaded()
    {
        return QStringLiteral("No window-system services were loaded for this capture");
    }
};

// Every service, handed to the main window at construction.
struct TPlatformServices {
    TCapabilities Capabilities;
    std::shared_ptr<IScreenReader> Screen;
    std::shared_ptr<IWindowLocator> Locator;
    std::shared_ptr<IHotKeyService> HotKeys;
    std::shared_ptr<IWindowManager> WindowManager;
    std::shared_ptr<IDisplayInfo> Display;
    std::shared_ptr<ISystemInfo> System;
    std::shared_ptr<IMonitors> Monitors;
};

} // namespace snap
