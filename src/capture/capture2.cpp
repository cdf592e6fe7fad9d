/*
 * Passes mouse events, in DevicePos coordinates, to the selection object and draws the rectangles
 * each step returns.
 */
#include "capture/capture2.h"

#include "toolkit/forms/Dialogs.h"
#include "toolkit/forms/Forms.h"

#include <QMouseEvent>

namespace snap {

TForm2::TForm2(IScreenReader& screen) : TOverlayForm(screen, "Form2", 30)
{
    setCursor(Screen->Cursors(crCross));
    FormCreate();
}

void TForm2::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = DevicePos(event);
    DrawFocusRects(selection_.Press(event->button(), p.x(), p.y()));
}

void TForm2::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = DevicePos(event);
    DrawFocusRects(selection_.Move(p.x(), p.y()));
}

void TForm2::mouseReleaseEvent(QMouseEvent* event)
{
    // done follows the release of whichever button, so mrOk alone does not tell that a rectangle
    // was dragged.
    DrawFocusRects(selection_.Release(event->button()));
    done(mrOk);
}

} // namespace snap
