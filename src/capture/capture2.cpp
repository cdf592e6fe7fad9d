#include "capture/capture2.h"

#include "toolkit/forms/Dialogs.h"
#include "toolkit/forms/Forms.h"

#include <QMouseEvent>

namespace snap {

TForm2::TForm2(IScreenReader& screen) : TForm2(screen, TCaptureSpace()) {}

TForm2::TForm2(IScreenReader& screen, const TCaptureSpace& space)
    : TOverlayForm(screen, space, "Form2", 30)
{
    setCursor(Screen->Cursors(crCross));
    FormCreate();
    selection_.Space = Space();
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
    const QPoint p = DevicePos(event);
    if (!selection_.EndsAt(p.x(), p.y()))
        return; // off the monitors the overlay covers: nothing was selected there
    DrawFocusRects(selection_.Release(event->button()));
    done(mrOk);
}

} // namespace snap
