#pragma once

// Arrangements of the windows of a multiple-document client area.

#include <QList>
#include <QMdiArea>

class QMdiSubWindow;

namespace snap {

// A client area whose size hint is the frame's own, as a desktop's multiple-document client
// area is: Qt's asks every window for its size hint (each measuring its elided title), and
// the frame's layout asks again each time a window is added, so with a few hundred windows
// open every new one cost milliseconds. Its windows' titles skip the full text shaper: Qt lays
// out the title of every other window again each time one is activated.
class TMdiArea : public QMdiArea {
public:
    explicit TMdiArea(QWidget* parent = nullptr);
    QSize sizeHint() const override;
};

// windows: front (most recently active) first. Minimized windows are left alone by the tilings
// and the cascade, which keep the bottom row free for their icons.
void TileHorizontally(QMdiArea* area, const QList<QMdiSubWindow*>& windows);
void TileVertically(QMdiArea* area, const QList<QMdiSubWindow*>& windows);
void Cascade(QMdiArea* area, const QList<QMdiSubWindow*>& windows);
// Lines the minimized windows up in rows from the bottom-left corner.
void ArrangeIcons(QMdiArea* area, const QList<QMdiSubWindow*>& windows);

} // namespace snap
