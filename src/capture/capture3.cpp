/*
 * Keeps the hand cursor over the overlay until a mouse button is released, then closes with mrOk.
 */
#include "capture/capture3.h"

#include "toolkit/forms/Dialogs.h"
#include "toolkit/forms/Forms.h"

namespace snap {

TForm3::TForm3(IScreenReader& screen) : TOverlayForm(screen, "Form3", 40)
{
    UseCursor(crHand, "CURSOR_1");
    FormCreate();
}

TForm3::~TForm3()
{
    // Screen may be null by now, hence the test.
    if (Screen)
        Screen->SetCursor(crDefault);
}

void TForm3::FormActivate()
{
    UseCursor(crHand, "CURSOR_1");
}

void TForm3::mouseReleaseEvent(QMouseEvent*)
{
    done(mrOk);
}

} // namespace snap
