#include "toolkit/forms/Centre.h"

#include "toolkit/core/Log.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace snap {

namespace {

void Place(QWidget* w, const QRect& area)
{
    const QSize outer = w->frameGeometry().size();
    w->move(area.x() + (area.width() - outer.width()) / 2,
            area.y() + (area.height() - outer.height()) / 2);
}

// Watches a window that was centred before its frame was known and centres it once more when
// the frame arrives (the window manager frames it some time after it is mapped, and says so by
// no event of its own); gives up after a while (a window manager that never frames it).
class TFrameWatch : public QObject {
public:
    TFrameWatch(QWidget* w, const QRect& area) : QObject(w), window_(w), area_(area)
    {
        timer_.setInterval(25);
        connect(&timer_, &QTimer::timeout, this, [this] { Check(); });
        timer_.start();
    }

private:
    void Check()
    {
        if (!window_ || ++ticks_ > 200) {
            qCDebug(lcToolkit) << "no frame came; left where it is";
            deleteLater();
            timer_.stop();
            return;
        }
        if (window_->isVisible() && window_->frameGeometry().size() != window_->size()) {
            timer_.stop();
            Place(window_, area_);
            deleteLater();
        }
    }

    QPointer<QWidget> window_;
    QRect area_;
    QTimer timer_;
    int ticks_ = 0;
};

} // namespace

void CentreFrame(QWidget* window, const QRect& area)
{
    if (!window)
        return;
    Place(window, area);
    if (window->isWindow() && !(window->windowFlags() & Qt::FramelessWindowHint) &&
        window->frameGeometry().size() == window->size()) {
        qCDebug(lcToolkit) << "frame of" << window->objectName() << "not known yet";
        new TFrameWatch(window, area);
    }
}

} // namespace snap
