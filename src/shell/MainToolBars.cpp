// The toolbars: dock changes, the ToolBars switch and the places kept between runs.

#include "shell/Main.h"

#include "toolkit/toolbars/XToolBar.h"

#include <QAction>
#include <QMenu>

namespace snap {

QList<TXToolBar*> TMainForm::ToolBars() const
{
    return {toolBars_.begin(), toolBars_.end()};
}

// Works on the list in the order toolBars_ holds it; SaveToolBarPositions passes the same list.
void TMainForm::RestoreToolBarPositions()
{
    TXToolBar::RestorePositions(ToolBars());
}

void TMainForm::SaveToolBarPositions()
{
    TXToolBar::SavePositions(ToolBars());
}

QMenu* TMainForm::createPopupMenu()
{
    auto* menu = new QMenu(this);
    for (TXToolBar* bar : ToolBars()) {
        // The text and enabled state are copied once below, so the bar's action is brought up to
        // date first.
        bar->UpdateFloatAction();
        QAction* command = bar->FloatAction();
        // The mnemonic marker goes, so "&Dock" on a bar titled "Tools" reads "Dock Tools toolbar".
        // Both strings go into one arg call, so a "%1" in a title is not replaced.
        auto* item = menu->addAction(
            QStringLiteral("%1 %2 toolbar")
                .arg(QString(command->text()).remove(QLatin1Char('&')), bar->windowTitle()));
        item->setEnabled(command->isEnabled());
        // The item only forwards to the bar's own action, which keeps the logic in one place.
        connect(item, &QAction::triggered, command, &QAction::trigger);
    }
    return menu;
}

void TMainForm::ToolBars1Click()
{
    QAction* item = Item(TMainItem::ToolBars1);
    // The check mark is the state: it is flipped first, then drives the docks.
    item->setChecked(!item->isChecked());
    for (TDocks* d : docks_)
        d->SetAllowVisible(item->isChecked());
    // Laid out after the docks' visibility has changed.
    for (TXToolBar* bar : ToolBars())
        bar->ArrangeControls();
}

void TMainForm::DockChanged(TXToolBar* bar)
{
    // Floating bars get an empty hint, since the text speaks of undocking.
    bar->SetHint(bar->Docked() ? QStringLiteral("Double click or drag to undock") : QString());
    bar->ArrangeControls();
}

void TMainForm::XToolBar1DockChanged()
{
    DockChanged(ToolBar(TMainToolBar::XToolBar1));
}

void TMainForm::XToolBar2DockChanged()
{
    DockChanged(ToolBar(TMainToolBar::XToolBar2));
}

void TMainForm::XToolBar3DockChanged()
{
    DockChanged(ToolBar(TMainToolBar::XToolBar3));
}

void TMainForm::XToolBar4DockChanged()
{
    DockChanged(ToolBar(TMainToolBar::XToolBar4));
}

void TMainForm::XToolBar5DockChanged()
{
    DockChanged(ToolBar(TMainToolBar::XToolBar5));
}

} // namespace snap
