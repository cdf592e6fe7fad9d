#pragma once

// Centring a top-level window by its outer frame, title bar and borders included.

#include <QRect>

class QWidget;

namespace snap {

// Moves the window so that its outer frame stands centred on `area`, keeping its size
// (division truncating toward zero). Before the window manager has framed a window its frame
// is not known; such a window is centred again once the frame is there.
void CentreFrame(QWidget* window, const QRect& area);

} // namespace snap
