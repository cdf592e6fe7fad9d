/*
 * Picks one index out of the given outputs, asking Qt first, then looking for the layout's origin,
 * then falling back to the first.
 */
#include "platform/wayland/PrimaryOutput.h"

#include <QGuiApplication>
#include <QScreen>

namespace snap {

int PrimaryOutput(const QList<QPoint>& positions)
{
    if (positions.isEmpty())
        return -1;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        const QList<QScreen*> screens = QGuiApplication::screens();
        const qsizetype qt = screens.indexOf(QGuiApplication::primaryScreen());
        // Qt's index fits positions only while both lists are equally long.
        if (screens.size() == positions.size() && qt >= 0)
            return int(qt);
    }
    const qsizetype origin = positions.indexOf(QPoint(0, 0));
    return origin >= 0 ? int(origin) : 0;
}

} // namespace snap
