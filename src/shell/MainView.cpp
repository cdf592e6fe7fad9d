// Zoom and the pointer readout: the Image menu's zoom commands act on the active image window,
// which also offers them in its context menu.

#include "shell/Main.h"

#include "toolkit/forms/StatusBar.h"

#include <QAction>
#include <QLabel>

namespace snap {

void TMainForm::CreateViewParts()
{
    // Ctrl++ wants Shift on most keyboards; Ctrl+= is the same key without it.
    QAction* in = Item(TMainItem::ZoomIn1);
    in->setShortcuts({in->shortcut(), QKeySequence(QStringLiteral("Ctrl+="))});
    ReadoutPanel = StatusBar->AddPermanentPanel(QStringLiteral("ReadoutPanel"), 260,
                                                QStringLiteral("Pointer readout"));
}

void TMainForm::SetReadoutPanel(const QString& text)
{
    TStatusBar::SetText(ReadoutPanel, text);
}

QList<QAction*> TMainForm::ViewActions() const
{
    return {Item(TMainItem::ZoomIn1), Item(TMainItem::ZoomOut1), Item(TMainItem::ActualSize1)};
}

void TMainForm::ZoomIn1Click()
{
    if (TMDIChild* child = ActiveMDIChild())
        child->ZoomIn();
}

void TMainForm::ZoomOut1Click()
{
    if (TMDIChild* child = ActiveMDIChild())
        child->ZoomOut();
}

void TMainForm::ActualSize1Click()
{
    if (TMDIChild* child = ActiveMDIChild())
        child->ActualSize();
}

} // namespace snap
