#pragma once

// Arrangements of the windows of a multiple-document client area.

#include <QList>

class QMdiArea;
class QMdiSubWindow;

namespace snap {

// windows: front (most recently active) first. Minimized windows are left alone by the tilings
// and the cascade, which keep the bottom row free for their icons.
void TileHorizontally(QMdiArea* area, const QList<QMdiSubWindow*>& windows);
void TileVertically(QMdiArea* area, const QList<QMdiSubWindow*>& windows);
void Cascade(QMdiArea* area, const QList<QMdiSubWindow*>& windows);
// Lines the minimized windows up in rows from the bottom-left corner.
void ArrangeIcons(QMdiArea* area, const QList<QMdiSubWindow*>& windows);

} // namespace snap
