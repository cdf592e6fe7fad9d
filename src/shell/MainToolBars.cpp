// The toolbars' dock changes.

#include "shell/Main.h"

#include "platform/toolbars/XToolBar.h"

namespace snap {

void TMainForm::DockChanged(TXToolBar* bar)
{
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
