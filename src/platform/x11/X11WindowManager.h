#pragma once

#include "platform/services/PlatformServices.h"

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QList>
#include <QPointer>
#include <xcb/xcb.h>

namespace snap {

// Stay-on-top and shading through the window manager's _NET_WM_STATE; without a window
// manager, stay-on-top falls back to Qt's window flag and shading is refused.
class TX11WindowManager : public IWindowManager, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit TX11WindowManager(QObject* parent = nullptr);
    ~TX11WindowManager() override;

    bool HasWindowManager() override;
    void SetStayOnTop(QWidget* window, bool onTop) override;
    bool IsStayOnTop(QWidget* window) override;
    bool SetShaded(QWidget* window, bool shaded) override;
    bool IsShaded(QWidget* window) override;
    void WatchShade(QWidget* window) override;
    bool Withdraw(QWidget* window) override;
    void Reinstate(QWidget* window) override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // Whether the window manager offers shading at all (listed in _NET_SUPPORTED).
    bool CanShade();

private:
    bool HasState(QWidget* window, const char* state);
    // Adds or removes a state: asks the window manager while the window is mapped, writes the
    // property itself before it is (the window manager reads it when the window maps).
    void ChangeState(QWidget* window, const char* state, bool on);

    struct TWatch {
        QPointer<QWidget> widget;
        xcb_window_t window = 0;
        bool shaded = false;
    };
    QList<TWatch> watched_;
    // The _NET_WM_STATE of each withdrawn window: the window manager drops it on withdrawal.
    QHash<xcb_window_t, QList<std::uint32_t>> withdrawnStates_;
};

} // namespace snap
