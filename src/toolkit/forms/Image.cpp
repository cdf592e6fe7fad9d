#include "toolkit/forms/Image.h"

#include "formats/graphics/DevicePixels.h"
#include "toolkit/forms/Forms.h"

#include <QPaintEvent>
#include <QPainter>

namespace snap {

TImage::TImage(QWidget* parent) : QWidget(parent)
{
    picture_.OnChange = [this] { update(); };
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TImage::SetStretch(bool stretch)
{
    if (stretch == stretch_)
        return;
    stretch_ = stretch;
    update();
}

QSize TImage::ControlSize() const
{
    if (AutoSize && !picture_.Empty())
        return QSize(picture_.Width(), picture_.Height());
    return size();
}

void TImage::SetOffset(const QPoint& offset)
{
    if (offset == offset_)
        return;
    offset_ = offset;
    update();
}

void TImage::SetHint(const QString& hint)
{
    hint_ = hint;
    setToolTip(GetShortHint(hint));
    setStatusTip(GetLongHint(hint));
}

void TImage::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().window());
    if (picture_.Empty())
        return;
    painter.setClipRect(event->rect());
    if (stretch_) {
        picture_.Draw(painter, rect());
        return;
    }
    // One picture pixel to one device pixel at any scale of the screen, on whole pixels.
    const QPoint at = PaintOnDevicePixels(painter, offset_);
    picture_.Draw(painter, QRect(at, QSize(picture_.Width(), picture_.Height())));
}

} // namespace snap
