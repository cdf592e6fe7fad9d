#pragma once

// The main window's image windows as the tests and benchmarks look for them.

#include "documents/Childwin.h"
#include "shell/Main.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace snaptest {

// The image window made last (by New, Open, Paste or a capture), while it stands; active or not
// (while the program is off the screen for a capture, none is active).
inline snap::TMDIChild* NewestImageWindow(const snap::TMainForm& form)
{
    auto* area = qobject_cast<QMdiArea*>(form.centralWidget());
    if (!area)
        return nullptr;
    const QList<QMdiSubWindow*> made = area->subWindowList(QMdiArea::CreationOrder);
    for (auto at = made.size() - 1; at >= 0; --at)
        if (auto* child = qobject_cast<snap::TMDIChild*>(made.at(at)->widget());
            child && !child->Closing())
            return child;
    return nullptr;
}

} // namespace snaptest
