/*
 * Turns presses on two stacked tool buttons into calls of OnUpClick and OnDownClick, repeated
 * while the button stays down. A press goes through Pressed to Fire; once the handler returns, a
 * single-shot timer is armed, and its timeout enters Repeat, which fires and arms it again. held_
 * names the arrow being held and firing_ marks a running handler, which may spin an event loop of
 * its own, so presses, releases and ticks arriving meanwhile are dropped. Hiding, disabling or a
 * deactivated window ends the hold through EndHold.
 */
#include "toolkit/controls/Spin.h"

#include <QEvent>
#include <QKeyEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace snap {

namespace {

class TQtSpinTimer : public ISpinTimer {
public:
    explicit TQtSpinTimer(QObject* owner) : timer_(new QTimer(owner))
    {
        timer_->setObjectName(QStringLiteral("SpinRepeatTimer"));
        timer_->setSingleShot(true);
        // a coarse timer may be 5% late; the repeat should keep an even beat
        timer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer_, &QTimer::timeout, timer_, [this] {
            if (OnTimeout)
                OnTimeout();
        });
    }
    // Runs while the owner's members are destroyed, before QObject deletes its children; deleting
    // the QTimer here also takes it off the owner's child list, so it is not deleted twice.
    ~TQtSpinTimer() override { delete timer_; }
    void Start(int milliseconds) override { timer_->start(milliseconds); }
    void Stop() override { timer_->stop(); }

private:
    QTimer* timer_;
};

QToolButton* MakeArrow(QWidget* parent, Qt::ArrowType type, const QString& name)
{
    auto* b = new QToolButton(parent);
    b->setArrowType(type);
    b->setAccessibleName(name);
    b->setObjectName(name + QStringLiteral("Button"));
    // the field beside the spin keeps the focus while the arrows are clicked
    b->setFocusPolicy(Qt::NoFocus);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    b->setAutoRaise(false);
    return b;
}

} // namespace

TSpinButton::TSpinButton(QWidget* parent, const TSpinTimerFactory& timers)
    : QWidget(parent), up_(MakeArrow(this, Qt::UpArrow, QStringLiteral("Up"))),
      down_(MakeArrow(this, Qt::DownArrow, QStringLiteral("Down"))),
      timer_(timers ? timers(this) : std::make_unique<TQtSpinTimer>(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(up_);
    layout->addWidget(down_);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(QStringLiteral("Up and down"));
    setAccessibleDescription(QStringLiteral("Steps the value beside it up or down"));

    timer_->OnTimeout = [this] { Repeat(); };
    connect(up_, &QToolButton::pressed, this, [this] { Pressed(TArrow::Up); });
    connect(down_, &QToolButton::pressed, this, [this] { Pressed(TArrow::Down); });
    connect(up_, &QToolButton::released, this, [this] { Released(); });
    connect(down_, &QToolButton::released, this, [this] { Released(); });
}

TSpinButton::~TSpinButton()
{
    if (watchedWindow_)
        watchedWindow_->removeEventFilter(this);
    timer_->OnTimeout = nullptr;
}

void TSpinButton::SetHint(const QString& hint)
{
    hint_ = hint;
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    // Only the first bar splits: "Up|Raise the value" gives the tip "Up" and the status "Raise the
    // value"; without a bar both get the whole hint.
    const QString tip = bar < 0 ? hint : hint.left(bar);
    const QString status = bar < 0 ? hint : hint.mid(bar + 1);
    for (QWidget* w :
         {static_cast<QWidget*>(this), static_cast<QWidget*>(up_), static_cast<QWidget*>(down_)}) {
        w->setToolTip(tip);
        w->setStatusTip(status);
    }
}

QAbstractButton* TSpinButton::UpButton() const
{
    return up_;
}

QAbstractButton* TSpinButton::DownButton() const
{
    return down_;
}

QSize TSpinButton::sizeHint() const
{
    return {16, 22};
}

QToolButton* TSpinButton::ButtonOf(TArrow arrow) const
{
    return arrow == TArrow::Up ? up_ : arrow == TArrow::Down ? down_ : nullptr;
}

void TSpinButton::Pressed(TArrow arrow)
{
    if (firing_)
        return;
    timer_->Stop();
    held_ = arrow;
    // Watched before the first click is fired, so a window that the handler opens is already
    // noticed as a deactivation.
    if (!watchedWindow_) {
        watchedWindow_ = window();
        watchedWindow_->installEventFilter(this);
    }
    // Armed only after the handler has returned, so a slow handler delays the next click instead
    // of letting ticks pile up.
    if (Fire(arrow) && held_ == arrow && ButtonOf(arrow)->isDown())
        timer_->Start(RepeatDelay);
}

void TSpinButton::Released()
{
    if (firing_)
        return;
    CancelHold();
}

void TSpinButton::Repeat()
{
    const TArrow arrow = held_;
    QToolButton* b = ButtonOf(arrow);
    // A tick during a running handler leaves the hold alone, as the outer call still decides about
    // it; any other failed check ends the hold.
    if (firing_ || !b || !b->isDown() || !isEnabled()) {
        if (!firing_)
            CancelHold();
        return;
    }
    if (Fire(arrow) && held_ == arrow && b->isDown())
        timer_->Start(RepeatInterval);
}

bool TSpinButton::Fire(TArrow arrow)
{
    const std::function<void()>& handler = arrow == TArrow::Up ? OnUpClick : OnDownClick;
    if (!handler)
        return true;
    firing_ = true;
    interrupted_ = false;
    try {
        handler();
    } catch (...) {
        // Cleared before the exception travels on, otherwise later presses and ticks would be
        // ignored; the hold ends too, so no repeat raises the same error again.
        firing_ = false;
        CancelHold();
        throw;
    }
    firing_ = false;
    if (interrupted_) {
        // a box came up in between: the press it interrupted is over
        CancelHold();
        return false;
    }
    return true;
}

void TSpinButton::CancelHold()
{
    timer_->Stop();
    // With nothing held, as after a key press, ButtonOf gives null and only the timer and the
    // filter are dealt with.
    if (QToolButton* b = ButtonOf(held_))
        b->setDown(false);
    held_ = TArrow::None;
    if (watchedWindow_) {
        watchedWindow_->removeEventFilter(this);
        watchedWindow_ = nullptr;
    }
}

void TSpinButton::EndHold()
{
    // inside a handler the hold ends once it returns
    if (firing_)
        interrupted_ = true;
    else
        CancelHold();
}

bool TSpinButton::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == watchedWindow_ && event->type() == QEvent::WindowDeactivate)
        EndHold();
    return QWidget::eventFilter(watched, event);
}

void TSpinButton::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        const TArrow arrow = event->key() == Qt::Key_Up ? TArrow::Up : TArrow::Down;
        // Keys start no timer: a held key repeats through the keyboard's own auto-repeat, one
        // click per event. While an arrow is held by the mouse the key does nothing, but is still
        // accepted below and so not passed to the parent.
        if (!firing_ && held_ == TArrow::None)
            Fire(arrow);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TSpinButton::changeEvent(QEvent* event)
{
    // Qt also sends this event when a parent is disabled, so that ends the hold as well.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        EndHold();
    QWidget::changeEvent(event);
}

void TSpinButton::hideEvent(QHideEvent* event)
{
    EndHold();
    QWidget::hideEvent(event);
}

} // namespace snap
