#include "formats/graphics/DevicePixels.h"

#include <QPainter>
#include <QTransform>

namespace snap {

QPoint PaintOnDevicePixels(QPainter& painter, const QPointF& at)
{
    const QTransform toDevice = painter.deviceTransform();
    const QPoint origin = toDevice.map(QPointF(0, 0)).toPoint();
    const QPoint place = toDevice.map(at).toPoint() - origin;
    // The world transform that, followed by the device's own (scale and offset), is a plain
    // shift to the rounded origin.
    painter.setWorldTransform(QTransform::fromTranslate(origin.x(), origin.y()) *
                              toDevice.inverted() * painter.worldTransform());
    return place;
}

} // namespace snap
