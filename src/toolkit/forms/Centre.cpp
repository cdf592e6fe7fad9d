#include "toolkit/forms/Centre.h"

#include "toolkit/core/Log.h"

#include <QEvent>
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
// the frame arrives; gives up after a while (a window manager that never frames it).
class TFrameWatch : public QObject {
public:
    TFrameWatch(QWidget* w, const QRect& area) : QObject(w), window_(w), area_(area)
    {
        w->installEventFilter(this);
        QTimer::singleShot(3000, this, [this] { deleteLater(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == window_ && window_ &&
            (e->type() == QEvent::Move || e->type() == QEvent::Resize) &&
            window_->frameGeometry().size() != window_->size()) {
            window_->removeEventFilter(this);
            Place(window_, area_);
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWidget> window_;
    QRect area_;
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
