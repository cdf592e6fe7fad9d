#include "toolkit/forms/MdiLayout.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QStyle>
#include <algorithm>

namespace snap {

TMdiArea::TMdiArea(QWidget* parent) : QMdiArea(parent)
{
    static constexpr char kTitleBar[] = "QMdiSubWindowTitleBar";
    QFont titles = QApplication::font(kTitleBar);
    titles.setStyleStrategy(QFont::StyleStrategy(titles.styleStrategy() | QFont::PreferNoShaping));
    QApplication::setFont(titles, kTitleBar);
}

QSize TMdiArea::sizeHint() const
{
    // Qt's hint without the windows: two thirds of the desktop.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize desktop = screen ? screen->virtualSize() : QSize(1024, 768);
    return {desktop.width() * 2 / 3, desktop.height() * 2 / 3};
}

namespace {

QList<QMdiSubWindow*> Normal(const QList<QMdiSubWindow*>& windows)
{
    QList<QMdiSubWindow*> out;
    for (QMdiSubWindow* w : windows)
        if (w->isVisible() && !w->isMinimized())
            out.append(w);
    return out;
}

int IconHeight(const QList<QMdiSubWindow*>& windows)
{
    // The first minimized window stands for them all, so the height of one row is kept free,
    // however many rows the icons fill.
    for (QMdiSubWindow* w : windows)
        if (w->isVisible() && w->isMinimized())
            return w->height();
    return 0;
}

// The part of the client area the tilings may use.
QRect Free(QMdiArea* area, const QList<QMdiSubWindow*>& windows)
{
    QRect r = area->viewport()->rect();
    r.setBottom(r.bottom() - IconHeight(windows));
    return r;
}

void Place(QMdiSubWindow* w, const QRect& r)
{
    // This comes before setGeometry because showNormal brings back the window's earlier geometry,
    // which would overwrite r.
    if (w->isMaximized())
        w->showNormal();
    w->setGeometry(r);
}

void Tile(QMdiArea* area, const QList<QMdiSubWindow*>& windows, bool stacked)
{
    const QList<QMdiSubWindow*> tiles = Normal(windows);
    if (tiles.isEmpty())
        return;
    const QRect r = Free(area, windows);
    const int n = static_cast<int>(tiles.size());
    const int extent = stacked ? r.height() : r.width();
    for (int i = 0; i < n; ++i) {
        // Spread the remainder so the tiles fill the area exactly.
        const int from = extent * i / n;
        // A width of 100 with three windows gives the edges 0, 33, 66 and 100, so the widths are
        // 33, 33 and 34.
        const int to = extent * (i + 1) / n;
        Place(tiles.at(i), stacked ? QRect(r.left(), r.top() + from, r.width(), to - from)
                                   : QRect(r.left() + from, r.top(), to - from, r.height()));
    }
}

} // namespace

void TileHorizontally(QMdiArea* area, const QList<QMdiSubWindow*>& windows)
{
    Tile(area, windows, true);
}

void TileVertically(QMdiArea* area, const QList<QMdiSubWindow*>& windows)
{
    Tile(area, windows, false);
}

void Cascade(QMdiArea* area, const QList<QMdiSubWindow*>& windows)
{
    const QList<QMdiSubWindow*> cascade = Normal(windows);
    if (cascade.isEmpty())
        return;
    const QRect r = Free(area, windows);
    const int step = area->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, area) + 4;
    // Each window keeps three quarters of the area; the offsets start again once they would
    // push a window out of it.
    const int w = std::max(r.width() * 3 / 4, 1);
    const int h = std::max(r.height() * 3 / 4, 1);
    // An area of 1000 by 800 with a step of 30 gives windows of 750 by 600. 250 / 30 is 8 and 200
    // / 30 is 6, so seven offsets fit, 0 to 180, and the eighth window starts at 0 again.
    const int fit = std::max(1, std::min((r.width() - w) / step, (r.height() - h) / step) + 1);
    const int n = static_cast<int>(cascade.size());
    // Back to front, so the active window ends on top.
    for (int i = n - 1, k = 0; i >= 0; --i, ++k) {
        const int offset = (k % fit) * step;
        Place(cascade.at(i), QRect(r.left() + offset, r.top() + offset, w, h));
        cascade.at(i)->raise();
    }
}

void ArrangeIcons(QMdiArea* area, const QList<QMdiSubWindow*>& windows)
{
    const QRect r = area->viewport()->rect();
    int x = r.left();
    // y is the lower edge of the current row, one past its last pixel; windows of different
    // heights line up on it.
    int y = r.bottom() + 1;
    int rowHeight = 0;
    for (QMdiSubWindow* w : windows) {
        if (!w->isVisible() || !w->isMinimized())
            continue;
        // In an area 500 wide, icons of 160 go three to a row: the fourth would end at 640, so it
        // starts the row above.
        if (x > r.left() && x + w->width() > r.right() + 1) {
            x = r.left();
            y -= rowHeight;
            rowHeight = 0;
        }
        rowHeight = std::max(rowHeight, w->height());
        w->move(x, y - w->height());
        x += w->width();
    }
}

} // namespace snap
