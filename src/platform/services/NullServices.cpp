/*
 * Gives a session without usable window-system services a set of objects that can still be called:
 * window queries return zero or empty values, requests are declined, and grabs raise the reason.
 * MakeNullServices pairs them with capabilities that carry the same reason, so a command that asks
 * first is refused before it reaches the reader. Screen size, colour depth and monitors still come
 * from Qt's screens.
 */
#include "platform/services/NullServices.h"

#include "toolkit/core/Exceptions.h"
#include "toolkit/core/Log.h"

#include <QGuiApplication>
#include <QScreen>

namespace snap {

namespace {

// FreezeScreen keeps its inherited nullptr, which sends the caller on to Grab and so to the
// exception.
class TNullScreenReader : public IScreenReader {
public:
    explicit TNullScreenReader(QString reason) : reason_(std::move(reason)) {}
    QSize ScreenSize() override
    {
        const QScreen* s = QGuiApplication::primaryScreen();
        // Qt's size is scaled to device pixels: 1280x720 at a ratio of 1.5 gives 1920x1080.
        // Without a screen the size is invalid.
        return s ? s->size() * s->devicePixelRatio() : QSize();
    }
    QImage Grab(const QRect&) override { throw Exception(reason_); }

private:
    QString reason_;
};

class TNullWindowLocator : public IWindowLocator {
public:
    QPoint CursorPos() override { return QPoint(); }
    // With 0 for no window, the inherited Preview returns an empty rectangle and never asks
    // GetWindowRect.
    std::uintptr_t WindowFromPoint(const QPoint&) override { return 0; }
    QRect GetWindowRect(std::uintptr_t) override { return QRect(); }
};

class TNullHotKeys : public IHotKeyService {
public:
    bool Register(int index, int) override
    {
        qCWarning(lcPlatform) << "no global hot keys in this session; key" << index
                              << "works only as a menu short cut";
        // The inherited RegisterMany comes through here for each key, so it logs one warning per
        // key and answers false for it.
        return false;
    }
    void UnregisterAll() override {}
};

class TNullWindowManager : public IWindowManager {
public:
    bool HasWindowManager() override { return false; }
    void SetStayOnTop(QWidget*, bool) override
    {
        qCWarning(lcPlatform) << "no window manager: always-on-top is not available";
    }
    bool IsStayOnTop(QWidget*) override { return false; }
    bool SetShaded(QWidget*, bool) override { return false; }
    bool IsShaded(QWidget*) override { return false; }
    void WatchShade(QWidget*) override {}
    // False makes the caller hide the widget itself, which leaves Reinstate nothing to undo.
    bool Withdraw(QWidget*) override { return false; }
    void Reinstate(QWidget*) override {}
};

class TNullDisplayInfo : public IDisplayInfo {
public:
    int BitsPerPixel() override
    {
        const QScreen* s = QGuiApplication::primaryScreen();
        return s ? s->depth() : 32;
    }
};

class TQtMonitors : public IMonitors {
public:
    QList<TMonitor> Monitors() override { return QtMonitors(); }
};

} // namespace

QList<TMonitor> QtMonitors()
{
    QList<TMonitor> monitors;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return monitors;
    // Qt keeps a screen's top-left in device pixels and scales only its size.
    const QPoint origin = primary->geometry().topLeft();
    // Only the size is scaled. With the primary at (1920, 0), a 1280x720 screen at (0, 0) with
    // ratio 2 becomes 2560x1440 at (-1920, 0).
    auto device = [&](const QScreen* s) {
        const QRect g = s->geometry();
        const qreal dpr = s->devicePixelRatio();
        return QRect(g.topLeft() - origin,
                     QSize(qRound(g.width() * dpr), qRound(g.height() * dpr)));
    };
    // IMonitors promises the primary first, so it is added ahead of the loop, which then skips it.
    monitors.append({primary->name(), device(primary), true});
    for (const QScreen* s : QGuiApplication::screens())
        if (s != primary)
            monitors.append({s->name(), device(s), false});
    return monitors;
}

std::shared_ptr<IMonitors> MakeQtMonitors()
{
    return std::make_shared<TQtMonitors>();
}

TCapabilities RefuseAll(const QString& session, const QString& reason)
{
    TCapabilities caps;
    caps.Session = session;
    caps.GlobalHotKeys = false;
    // The reason must not be empty: an empty refusal means that the capture can run.
    for (QString& refusal : caps.CaptureRefusal)
        refusal = reason;
    return caps;
}

TPlatformServices MakeNullServices(const QString& session, const QString& reason)
{
    // System is not set here and stays null.
    TPlatformServices services;
    services.Capabilities = RefuseAll(session, reason);
    services.Screen = std::make_shared<TNullScreenReader>(reason);
    services.Locator = std::make_shared<TNullWindowLocator>();
    services.HotKeys = std::make_shared<TNullHotKeys>();
    services.WindowManager = std::make_shared<TNullWindowManager>();
    services.Display = std::make_shared<TNullDisplayInfo>();
    services.Monitors = MakeQtMonitors();
    return services;
}

} // namespace snap
