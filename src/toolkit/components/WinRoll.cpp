#include "toolkit/components/WinRoll.h"

#include <QEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QStyle>
#include <QToolButton>

namespace snap {

TWinRoller::TWinRoller(QMainWindow* owner, std::shared_ptr<IWindowManager> windowManager)
    : QObject(owner), owner_(owner), ownerObject_(owner), menuBar_(owner->menuBar()),
      wm_(std::move(windowManager))
{
    button_ = new QToolButton(owner->menuBar());
    button_->setAutoRaise(true);
    // Reached with Tab and pressed with Space, so rolling up and down needs no mouse.
    button_->setFocusPolicy(Qt::TabFocus);
    connect(button_, &QToolButton::clicked, this, &TWinRoller::Toggle);
    owner->menuBar()->setCornerWidget(button_, Qt::TopRightCorner);
    if (wm_)
        connect(wm_.get(), &IWindowManager::ShadeChanged, this, [this](QWidget* window, bool on) {
            if (window == owner_.data() && !shrunk_ && on != roller_)
                Changed(on);
        });
    UpdateButton();
    // Shading by the user counts from the start: watch as soon as the native window exists.
    if (owner->testAttribute(Qt::WA_WState_Created))
        Watch();
    else
        owner->installEventFilter(this);
}

void TWinRoller::Watch()
{
    if (watching_ || !wm_ || !owner_)
        return;
    watching_ = true;
    wm_->WatchShade(owner_);
}

bool TWinRoller::eventFilter(QObject* watched, QEvent* event)
{
    // Compared as a plain object: a main window never shown still has this filter while it is
    // destroyed, and by then it is no longer a main window.
    if (watched == ownerObject_ && event->type() == QEvent::Show) {
        watched->removeEventFilter(this);
        Watch();
    }
    return QObject::eventFilter(watched, event);
}

TWinRoller::~TWinRoller()
{
    // Through the menu bar alone: this runs also while the main window is being destroyed.
    if (button_ && menuBar_ && menuBar_->cornerWidget(Qt::TopRightCorner) == button_)
        menuBar_->setCornerWidget(nullptr, Qt::TopRightCorner);
    delete button_.data();
}

void TWinRoller::SetEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    if (!enabled && roller_)
        SetRoller(false);
    enabled_ = enabled;
    if (button_)
        button_->setVisible(enabled);
}

void TWinRoller::SetRoller(bool rolled)
{
    if (!owner_ || rolled == roller_ || (rolled && !enabled_))
        return;
    Watch();
    // The program rolls up to a strip of its own, never through the window manager: a shaded
    // window shows nothing of the program, so its roll-down button would be out of reach.
    if (rolled)
        Shrink();
    else if (shrunk_)
        Unshrink();
    else if (wm_)
        wm_->SetShaded(owner_, false); // rolled up by the window manager: it unrolls too
    Changed(rolled);
}

void TWinRoller::Changed(bool rolled)
{
    roller_ = rolled;
    UpdateButton();
    if (OnRoller)
        OnRoller(rolled ? 1 : 0);
}

void TWinRoller::Shrink()
{
    QMainWindow* w = owner_;
    // A maximized window keeps its size whatever it asks for: roll up its normal size instead.
    restoreMaximized_ = w->isMaximized();
    if (restoreMaximized_)
        w->showNormal();
    savedGeometry_ = w->geometry();
    savedMinimum_ = w->minimumSize();
    savedMaximum_ = w->maximumSize();
    hidden_.clear();
    // Everything but the menu bar goes; floating toolbars are windows of their own and stay.
    for (QObject* child : w->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget || widget == w->menuBar() || widget->isWindow() || widget->isHidden())
            continue;
        widget->hide();
        hidden_.append(widget);
    }
    const int height = w->menuBar()->sizeHint().height();
    w->setMinimumSize(0, 0);
    w->setMaximumHeight(height);
    w->resize(w->width(), height);
    shrunk_ = true;
}

void TWinRoller::Unshrink()
{
    QMainWindow* w = owner_;
    for (const QPointer<QWidget>& widget : hidden_)
        if (widget)
            widget->show();
    hidden_.clear();
    w->setMaximumSize(savedMaximum_);
    w->setMinimumSize(savedMinimum_);
    w->setGeometry(savedGeometry_);
    if (restoreMaximized_)
        w->showMaximized();
    restoreMaximized_ = false;
    shrunk_ = false;
}

void TWinRoller::UpdateButton()
{
    if (!button_)
        return;
    const QString text = roller_ ? tr("Roll down") : tr("Roll up");
    button_->setIcon(button_->style()->standardIcon(roller_ ? QStyle::SP_TitleBarUnshadeButton
                                                            : QStyle::SP_TitleBarShadeButton));
    button_->setToolTip(text);
    button_->setAccessibleName(text);
}

} // namespace snap
