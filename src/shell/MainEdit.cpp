// The Edit menu: clipboard, configuration and the two switches.

#include "shell/Main.h"

#include "platform/toolbars/XToolBar.h"

#include <QAction>

namespace snap {

void TMainForm::CopyItemClick() {}

void TMainForm::PasteItemClick() {}

void TMainForm::ShowConfig1Click() {}

void TMainForm::ToolBars1Click()
{
    QAction* item = Item("ToolBars1");
    item->setChecked(!item->isChecked());
    for (TDocks* d : docks_)
        d->SetAllowVisible(item->isChecked());
    for (TXToolBar* bar : {XToolBar1, XToolBar2, XToolBar3, XToolBar4, XToolBar5})
        bar->ArrangeControls();
}

void TMainForm::Rulers1Click()
{
    QAction* item = Item("Rulers1");
    item->setChecked(!item->isChecked());
    // The newest window only, and never one that is already closed.
    TMDIChild* child = NewChild;
    if (!child || child->Closing())
        return;
    child->Panel1->setVisible(item->isChecked());
    child->Panel2->setVisible(item->isChecked());
    child->FitToPicture();
    child->FormResize();
}

} // namespace snap
