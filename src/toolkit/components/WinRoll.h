#pragma once

#include "platform/services/PlatformServices.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <functional>
#include <memory>

#include <QMainWindow>
#include <QToolButton>

namespace snap {

// The roll-up button at the right end of the main window's menu bar. Rolled up is the window
// manager's shade state, also when the user shades the window through the window manager;
// where the window manager cannot shade, the window shrinks to its menu bar.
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
    std::shared_ptr<IWindowManager> wm_;
    QPointer<QToolButton> button_;
    bool enabled_ = true;
    bool roller_ = false;
    bool shrunk_ = false; // rolled up by shrinking rather than shading
    bool watching_ = false;
    QRect savedGeometry_;
    QSize savedMinimum_;
    QSize savedMaximum_;
    QList<QPointer<QWidget>> hidden_;
};

} // namespace snap
