#pragma once

// Painting on whole device pixels, for what must be shown one to one whatever the screen's
// scale: a picture, and the rulers that measure it.

#include <QPoint>
#include <QPointF>

class QPainter;

namespace snap {

// Makes one unit of the painter one device pixel, its origin the device pixel nearest its
// present origin, and gives where `at` (in the present coordinates) then lands: on the device
// pixel nearest it. Widgets of one window that place a point this way agree on its pixel at any
// scale, also where the scale puts their own origins between pixels.
QPoint PaintOnDevicePixels(QPainter& painter, const QPointF& at = {});

} // namespace snap
