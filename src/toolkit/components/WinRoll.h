#pragma once

#include "platform/services/PlatformServices.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <functional>
#include <memory>

#include <QMainWindow>
#include <QMenuBar>
#include <QToolButton>

namespace snap {

// The roll-up button at the right end of the main window's menu bar. The button rolls the window
// up to its caption and menu bar, which keeps the button in reach to roll it down again. The
// window manager's shade, made by the user through the window manager, counts as rolled up too,
// and its unshade as rolled down.
class TWinRoller : public QObject {
    Q_OBJECT
public:
    TWinRoller(QMainWindow* owner, std::shared_ptr<IWindowManager> windowManager);
    ~TWinRoller() override;

    // Enabled from the start; disabling unrolls the window and hides the button.
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);

    // True while rolled up.
    bool Roller() const { return roller_; }
    void SetRoller(bool rolled);
    void Toggle() { SetRoller(!roller_); }

    QToolButton* Button() const { return button_; }

    // Fired on every change of Roller: 1 rolled up, 0 unrolled.
    std::function<void(int state)> OnRoller;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Watch();
    void Changed(bool rolled);
    void Shrink();
    void Unshrink();
    void UpdateButton();

    QPointer<QMainWindow> owner_;
    QObject* ownerObject_;
    QPointer<QMenuBar> menuBar_;
    std::shared_ptr<IWindowManager> wm_;
    QPointer<QToolButton> button_;
    bool enabled_ = true;
    bool roller_ = false;
    bool shrunk_ = false; // rolled up by the program rather than shaded by the window manager
    bool restoreMaximized_ = false;
    bool watching_ = false;
    QRect savedGeometry_;
    QSize savedMinimum_;
    QSize savedMaximum_;
    QList<QPointer<QWidget>> hidden_;
};

} // namespace snap
