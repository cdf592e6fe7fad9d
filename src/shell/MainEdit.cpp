// The Edit menu: clipboard, configuration and the two switches.

#include "shell/Main.h"

#include <QAction>

namespace snap {

void TMainForm::CopyItemClick() {}

void TMainForm::PasteItemClick() {}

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
