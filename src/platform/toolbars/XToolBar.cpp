/*
 * Ties tool bars to the dock areas of a main window. A TDocks stands for one area and shows or
 * hides the bars in it, while a TXToolBar finds its dock afresh by matching its current area
 * against AllDocks, so the answer follows a bar the user has dragged. Both have the window as Qt
 * parent and keep a plain pointer to it.
 */
#include "platform/toolbars/XToolBar.h"

#include "platform/forms/Forms.h"

#include <QLayout>
#include <QMainWindow>
#include <QToolButton>

namespace snap {

TDocks::TDocks(QMainWindow* window, Qt::ToolBarArea area, const QString& name)
    : QObject(window), window_(window), area_(area)
{
    setObjectName(name);
}

void TDocks::SetAllowVisible(bool allow)
{
    // A repeated value changes nothing, so bars hidden one by one since then stay hidden.
    if (allow == allowVisible_)
        return;
    allowVisible_ = allow;
    for (auto* bar : window_->findChildren<TXToolBar*>()) {
        // Floating bars and those in other areas keep their visibility.
        if (bar->isFloating() || window_->toolBarArea(bar) != area_)
            continue;
        bar->setVisible(allow);
    }
}

TXToolBar::TXToolBar(const QString& name, const QString& caption, QMainWindow* window)
    : QToolBar(caption, window), window_(window)
{
    setObjectName(name);
    setWindowTitle(caption);
    setAccessibleName(caption);
    setMovable(true);
    setFloatable(true);
    setIconSize(QSize(24, 24));
    // Cells of 28 pixels with no padding of their own, so the five bars fit in one row.
    setContentsMargins(0, 0, 0, 0);
    if (layout()) {
        layout()->setSpacing(0);
        layout()->setContentsMargins(0, 0, 0, 0);
    }
    connect(this, &QToolBar::topLevelChanged, this, [this] {
        // The handler is looked up when the signal fires, so it may be set after construction or
        // left empty. Without an Application it is called directly.
        if (OnDockChanged)
            Application ? Application->Guard(OnDockChanged) : OnDockChanged();
    });
}

void TXToolBar::SetHint(const QString& hint)
{
    hint_ = hint;
    setToolTip(GetShortHint(hint));
    setStatusTip(GetLongHint(hint));
}

TDocks* TXToolBar::DockedTo() const
{
    if (isFloating() || !AllDocks)
        return nullptr;
    // The cast is there because toolBarArea takes a non-const pointer; the bar is only looked up.
    const Qt::ToolBarArea area = window_->toolBarArea(const_cast<TXToolBar*>(this));
    for (TDocks* d : *AllDocks)
        if (d->Area() == area)
            return d;
    return nullptr;
}

void TXToolBar::Dock(TDocks* docks)
{
    // docks must not be null, as its area is read next. DockBase keeps this dock even after the
    // user drags the bar elsewhere.
    DockBase = docks;
    window_->addToolBar(docks->Area(), this);
}

void TXToolBar::ArrangeControls()
{
    const TDocks* d = DockedTo();
    // A floating bar has no dock and so lies horizontally.
    const bool vertical =
        d && (d->Area() == Qt::LeftToolBarArea || d->Area() == Qt::RightToolBarArea);
    setOrientation(vertical ? Qt::Vertical : Qt::Horizontal);
    adjustSize();
}

QToolButton* TXToolBar::AddButton(const QString& objectName, const QString& hint, const QIcon& icon,
                                  int width)
{
    auto* button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setIcon(icon);
    button->setIconSize(QSize(24, 24));
    // A height of 28 leaves 2 pixels above and below the 24-pixel icon.
    button->setFixedSize(width, 28);
    button->setAutoRaise(true);
    button->setToolTip(GetShortHint(hint));
    button->setStatusTip(GetLongHint(hint));
    button->setAccessibleName(GetShortHint(hint));
    button->setAccessibleDescription(GetLongHint(hint));
    // The bar owns the button, so the returned pointer is not the caller's to delete.
    addWidget(button);
    return button;
}

} // namespace snap
