#pragma once

// A spin button: an up and a down arrow stacked, each raising its click on the press and again
// while it is held, first after RepeatDelay, then every RepeatInterval milliseconds.

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QAbstractButton;
class QToolButton;

namespace snap {

// The single-shot timer behind the repeat. The real one is a QTimer owned by the spin button;
// tests hand in one they fire themselves.
class ISpinTimer {
public:
    virtual ~ISpinTimer() = default;
    // Fires OnTimeout once, milliseconds from now; a running timer starts over.
    virtual void Start(int milliseconds) = 0;
    virtual void Stop() = 0;
    std::function<void()> OnTimeout;
};

using TSpinTimerFactory = std::function<std::unique_ptr<ISpinTimer>(QObject* owner)>;

class TSpinButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int RepeatDelay = 400;
    static constexpr int RepeatInterval = 100;

    explicit TSpinButton(QWidget* parent = nullptr, const TSpinTimerFactory& timers = {});
    ~TSpinButton() override;

    std::function<void()> OnUpClick;
    std::function<void()> OnDownClick;

    // "short|long": the short part is the tooltip, the long part the status tip.
    const QString& Hint() const { return hint_; }
    void SetHint(const QString& hint);

    QAbstractButton* UpButton() const;
    QAbstractButton* DownButton() const;

    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class TArrow { None, Up, Down };
    void Pressed(TArrow arrow);
    void Released();
    void Repeat();
    // Raises the arrow's click; false when the hold must end (a handler threw, or a window of
    // its own, such as an error box, took the focus meanwhile, or the spin was hidden or
    // disabled).
    bool Fire(TArrow arrow);
    void CancelHold();
    void EndHold();
    QToolButton* ButtonOf(TArrow arrow) const;

    QToolButton* up_;
    QToolButton* down_;
    std::unique_ptr<ISpinTimer> timer_;
    TArrow held_ = TArrow::None;
    bool firing_ = false;
    bool interrupted_ = false;
    QWidget* watchedWindow_ = nullptr;
    QString hint_;
};

} // namespace snap
