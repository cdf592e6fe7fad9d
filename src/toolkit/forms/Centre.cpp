#include "toolkit/forms/Centre.h"

#include "toolkit/core/Log.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace snap {

namespace {

// The frame as the window system has it now; null before the window manager has framed the
// window. The widget's own idea of it waits for the next move or resize: a frame that came after
// the last one goes unseen there until the user moves the window, which the watch below would
// then undo.
QMargins FrameMargins(const QWidget* w)
{
    const QWindow* handle = w->windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

void Place(QWidget* w, const QRect& area)
{
    const QMargins frame = FrameMargins(w);
    const QSize outer = w->size().grownBy(frame);
    const QPoint at(area.x() + (area.width() - outer.width()) / 2,
                    area.y() + (area.height() - outer.height()) / 2);
    // The window itself, inside the frame: no stale frame of the widget's comes into it.
    w->setGeometry(QRect(at + QPoint(frame.left(), frame.top()), w->size()));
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
        if (window_->isVisible() && !FrameMargins(window_).isNull()) {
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
        FrameMargins(window).isNull()) {
        qCDebug(lcToolkit) << "frame of" << window->objectName() << "not known yet";
        new TFrameWatch(window, area);
    }
}

} // namespace snap
