/*
 * Feeds the pointer's presses, moves and releases to a TRectSelection and inverts the outlines it
 * returns into the frozen copy, so the band follows the drag. A release closes the form with mrOk,
 * and SelectionRect then holds the result.
 */
#include "capture/capture2.h"

#include "toolkit/forms/Dialogs.h"
#include "toolkit/forms/Forms.h"

namespace snap {

TForm2::TForm2(IScreenReader& screen) : TForm2(screen, TCaptureSpace()) {}

TForm2::TForm2(IScreenReader& screen, const TCaptureSpace& space)
    : TOverlayForm(screen, space, "Form2", 30,
                   QStringLiteral("Capture Area: drag a rectangle, or move with the arrow keys and "
                                  "press Space at two corners; Escape cancels"),
                   true)
{
    setCursor(Screen->Cursors(crCross));
    FormCreate();
    selection_.Space = Space();
}

std::optional<TRect> TForm2::LoupeBand() const
{
    if (!selection_.Dragging)
        return std::nullopt;
    return selection_.SelectionRect;
}

void TForm2::PointerPress(Qt::MouseButton button, const QPoint& p)
{
    DrawFocusRects(selection_.Press(button, p.x(), p.y()));
}

void TForm2::PointerMove(const QPoint& p)
{
    DrawFocusRects(selection_.Move(p.x(), p.y()));
}

void TForm2::PointerRelease(Qt::MouseButton button, const QPoint& p)
{
    // Asked before Release, which ends the drag: off the monitors the answer depends on a drag
    // still running.
    if (!selection_.EndsAt(p.x(), p.y()))
        return; // off the monitors the overlay covers: nothing was selected there
    DrawFocusRects(selection_.Release(button));
    done(mrOk);
}

} // namespace snap
