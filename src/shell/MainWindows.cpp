// The Window menu, Close All and Force Close.

#include "shell/Main.h"

#include "toolkit/core/PathParts.h"
#include "toolkit/forms/MdiLayout.h"
#include "toolkit/forms/StatusBar.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

namespace snap {

namespace {
// The frames come in MDIChildren order, and the layout commands receive them in that order.
QList<QMdiSubWindow*> Frames(const TMainForm& form)
{
    QList<QMdiSubWindow*> frames;
    for (int i = 0; i < form.MDIChildCount(); ++i)
        frames.append(form.MDIChildren(i)->SubWindow());
    return frames;
}
} // namespace

void TMainForm::WindowCascadeItemClick()
{
    Cascade(ClientArea, Frames(*this));
}

void TMainForm::TileHorzontallyItemClick()
{
    // The mode is recorded as well as applied, so CurrentTileMode tells which tiling was chosen
    // last.
    CurrentTileMode = TileMode::Horizontal;
    TileHorizontally(ClientArea, Frames(*this));
}

void TMainForm::TileVerticallyItemClick()
{
    CurrentTileMode = TileMode::Vertical;
    TileVertically(ClientArea, Frames(*this));
}

void TMainForm::WindowArrangeItemClick()
{
    ArrangeIcons(ClientArea, Frames(*this));
}

void TMainForm::WindowMinimizeItemClick()
{
    // Collected once before the first window is minimized, so a change in the window order
    // meanwhile cannot shift the indexes.
    const QList<QMdiSubWindow*> frames = Frames(*this);
    for (auto i = frames.size() - 1; i >= 0; --i)
        frames.at(i)->showMinimized();
}

void TMainForm::WindowNextItemClick()
{
    ActivateNeighbour(+1);
}

void TMainForm::WindowPreviousItemClick()
{
    ActivateNeighbour(-1);
}

void TMainForm::ActivateNeighbour(int step)
{
    TMDIChild* active = ActiveMDIChild();
    if (!active)
        return;
    // A fixed cycle (the order the windows were made in), so every window is visited in turn.
    QList<QMdiSubWindow*> cycle;
    // The same filter as in UpdateWindowList: entries that are null or marked snapClosing are
    // skipped, so a window on its way out is never activated.
    for (const auto& sub : std::as_const(created_))
        if (sub && !sub->property("snapClosing").toBool())
            cycle.append(sub);
    const auto n = cycle.size();
    // The active window may itself be marked as closing; then it is not in the cycle, at is -1 and
    // nothing happens.
    const auto at = cycle.indexOf(active->SubWindow());
    if (n == 0 || at < 0)
        return;
    // The remainder of a negative number is negative in C++, hence the added n. With three
    // windows, stepping back from 0 gives (-1 + 3) % 3 = 2, and stepping on from 2 gives 3 % 3 =
    // 0.
    ClientArea->setActiveSubWindow(cycle.at(((at + step) % n + n) % n));
    // Asked again, because the activation above has changed which child is active.
    if (TMDIChild* now = ActiveMDIChild())
        StatusBar->SetPanelText(2, ExtractFileName(now->Caption()));
}

// Rebuilds the list from nothing: the old entries and their separator go, and with no open window
// not even a separator is left.
void TMainForm::UpdateWindowList()
{
    QMenu* File1 = Menu(TMainMenu::File1);
    for (QAction* a : std::as_const(windowList_)) {
        File1->removeAction(a);
        // Deleted later, not here, because the rebuild may be running inside the triggered signal
        // of one of these actions.
        a->deleteLater();
    }
    windowList_.clear();
    QList<QMdiSubWindow*> open;
    for (const auto& sub : std::as_const(created_))
        if (sub && !sub->property("snapClosing").toBool())
            open.append(sub);
    if (open.isEmpty())
        return;
    windowList_.append(File1->addSeparator());
    const TMDIChild* active = ActiveMDIChild();
    int number = 0;
    for (QMdiSubWindow* sub : open) {
        auto* child = qobject_cast<TMDIChild*>(sub->widget());
        if (!child)
            continue;
        // Counted after the cast has succeeded, so a skipped window leaves no gap in the numbers.
        ++number;
        QString caption = child->Caption();
        // A doubled ampersand shows as one; a single one would become a mnemonic.
        caption.replace(QLatin1Char('&'), QLatin1String("&&"));
        // Only 1 to 9 get a digit as mnemonic: the third window "R&D.bmp" becomes "&3 R&&D.bmp",
        // the tenth shows its caption alone. The caption is filled in last, so a "%1" in it stays
        // as it is.
        auto* item = File1->addAction(
            number < 10 ? QStringLiteral("&%1 %2").arg(number).arg(caption) : caption);
        item->setObjectName(QStringLiteral("WindowListItem%1").arg(number));
        item->setCheckable(true);
        item->setChecked(child == active);
        // Turns null when the window is destroyed, so an item that outlives its window does
        // nothing.
        QPointer<QMdiSubWindow> target = sub;
        connect(item, &QAction::triggered, this, [this, target] {
            if (target)
                ClientArea->setActiveSubWindow(target);
        });
        windowList_.append(item);
    }
}

void TMainForm::CloseAll1Click()
{
    const int n = MDIChildCount();
    // Closing can destroy children and change what MDIChildren(i) returns, so the loop below walks
    // guarded pointers taken beforehand and skips those that are gone or already closing.
    QList<QPointer<TMDIChild>> children;
    for (int i = 0; i < n; ++i)
        children.append(MDIChildren(i));
    for (int i = n - 1; i >= 0; --i) {
        if (TMDIChild* child = children.at(i); child && !child->Closing())
            child->SubWindow()->close();
        // Reached in the last pass whether or not that window closed; without children the loop
        // does not run and the count stays.
        if (i == 0)
            ImageCount = 0;
    }
}

void TMainForm::ForceClose1Click()
{
    QAction* item = Item(TMainItem::ForceClose1);
    item->setChecked(!item->isChecked());
}

} // namespace snap
