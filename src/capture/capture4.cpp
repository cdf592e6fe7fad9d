#include "capture/capture4.h"

#include "toolkit/forms/Dialogs.h"
#include "toolkit/forms/Forms.h"

#include <QMouseEvent>

namespace snap {

TForm4::TForm4(IScreenReader& screen) : TForm4(screen, TCaptureSpace()) {}

TForm4::TForm4(IScreenReader& screen, const TCaptureSpace& space)
    : TOverlayForm(screen, space, "Form4", 50)
{
    UseCursor(crSquare, "CURSOR_2");
    FormCreate();
    selection_.Space = Space();
}

TForm4::~TForm4()
{
    if (Screen)
        Screen->SetCursor(crDefault);
}

void TForm4::FormActivate()
{
    UseCursor(crSquare, "CURSOR_2");
}

void TForm4::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = DevicePos(event);
    DrawFocusRects(selection_.Press(event->button(), p.x(), p.y()));
}

void TForm4::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = DevicePos(event);
    DrawFocusRects(selection_.Move(p.x(), p.y()));
}

void TForm4::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = DevicePos(event);
    if (!selection_.EndsAt(p.x(), p.y()))
        return; // off the monitors the overlay covers
    DrawFocusRects(selection_.Release(event->button()));
    done(mrOk);
}

} // namespace snap
