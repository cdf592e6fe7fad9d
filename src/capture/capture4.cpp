/*
 * Hands pointer events to a TIconSelection and draws the squares it returns into the frozen copy,
 * moving the square while the left button is held. A release closes the form with mrOk;
 * SelectionRect keeps the square's last place for the caller.
 */
#include "capture/capture4.h"

#include "toolkit/forms/Dialogs.h"
#include "toolkit/forms/Forms.h"

namespace snap {

TForm4::TForm4(IScreenReader& screen) : TForm4(screen, TCaptureSpace()) {}

TForm4::TForm4(IScreenReader& screen, const TCaptureSpace& space)
    : TOverlayForm(screen, space, "Form4", 50,
                   QStringLiteral("Capture Icon: click to capture a 32 by 32 square, or move "
                                  "with the arrow keys and press Space; Escape cancels"),
                   false)
{
    UseCursor(crSquare, "CURSOR_2");
    FormCreate();
    selection_.Space = Space();
    // Clear of the square the pointer shows below and right of it.
    SetLoupeGap(TIconSelection::Size + 8);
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

void TForm4::PointerPress(Qt::MouseButton button, const QPoint& p)
{
    DrawFocusRects(selection_.Press(button, p.x(), p.y()));
}

void TForm4::PointerMove(const QPoint& p)
{
    DrawFocusRects(selection_.Move(p.x(), p.y()));
}

void TForm4::PointerRelease(Qt::MouseButton button, const QPoint& p)
{
    // Tested before Release changes the drag state. A refused release leaves the overlay open and
    // the selection untouched.
    if (!selection_.EndsAt(p.x(), p.y()))
        return; // off the monitors the overlay covers
    DrawFocusRects(selection_.Release(button));
    done(mrOk);
}

} // namespace snap
