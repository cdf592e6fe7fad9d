// The toolbars: dock changes, the ToolBars switch and the places kept between runs.

#include "shell/Main.h"

#include "toolkit/toolbars/XToolBar.h"

#include <QAction>

namespace snap {

// Restoring, saving and the ToolBars switch take their bars from this one list, so a bar left out
// of it would miss all three.
QList<TXToolBar*> TMainForm::ToolBars() const
{
    return {XToolBar1, XToolBar2, XToolBar3, XToolBar4, XToolBar5};
}

void TMainForm::RestoreToolBarPositions()
{
    TXToolBar::RestorePositions(ToolBars());
}

void TMainForm::SaveToolBarPositions()
{
    TXToolBar::SavePositions(ToolBars());
}

void TMainForm::ToolBars1Click()
{
    // The new check state must be set first, because the loop below reads it back for each dock.
    ToolBars1->setChecked(!ToolBars1->isChecked());
    for (TDocks* d : docks_)
        d->SetAllowVisible(ToolBars1->isChecked());
    for (TXToolBar* bar : ToolBars())
        bar->ArrangeControls();
}

void TMainForm::DockChanged(TXToolBar* bar)
{
    // The hint is for docked bars only; a floating bar gets an empty string, which clears the
    // earlier one.
    bar->SetHint(bar->Docked() ? QStringLiteral("Double click or drag to undock") : QString());
    bar->ArrangeControls();
}

void TMainForm::XToolBar1DockChanged()
{
    DockChanged(XToolBar1);
}

void TMainForm::XToolBar2DockChanged()
{
    DockChanged(XToolBar2);
}

void TMainForm::XToolBar3DockChanged()
{
    DockChanged(XToolBar3);
}

void TMainForm::XToolBar4DockChanged()
{
    DockChanged(XToolBar4);
}

void TMainForm::XToolBar5DockChanged()
{
    DockChanged(XToolBar5);
}

} // namespace snap
