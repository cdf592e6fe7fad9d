#include "capture/capture3.h"

#include "toolkit/forms/Dialogs.h"
#include "toolkit/forms/Forms.h"

namespace snap {

TForm3::TForm3(IScreenReader& screen) : TForm3(screen, TCaptureSpace()) {}

TForm3::TForm3(IScreenReader& screen, const TCaptureSpace& space)
    : TOverlayForm(screen, space, "Form3", 40,
                   QStringLiteral("Capture Window or Control: click a window or control, or move "
                                  "with the arrow keys and press Space; Escape cancels"),
                   false)
{
    UseCursor(crHand, "CURSOR_1");
    FormCreate();
}

TForm3::~TForm3()
{
    if (Screen)
        Screen->SetCursor(crDefault);
}

void TForm3::FormActivate()
{
    UseCursor(crHand, "CURSOR_1");
}

void TForm3::PointerRelease(Qt::MouseButton, const QPoint& p)
{
    // Off the monitors the overlay covers the user sees no frozen screen: no pick there.
    if (!Space().Contains(p))
        return;
    done(mrOk);
}

} // namespace snap
