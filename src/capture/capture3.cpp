#include "capture/capture3.h"

#include "toolkit/forms/Dialogs.h"
#include "toolkit/forms/Forms.h"

#include <QMouseEvent>

namespace snap {

TForm3::TForm3(IScreenReader& screen) : TForm3(screen, TCaptureSpace()) {}

TForm3::TForm3(IScreenReader& screen, const TCaptureSpace& space)
    : TOverlayForm(screen, space, "Form3", 40)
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

void TForm3::mouseReleaseEvent(QMouseEvent* event)
{
    // Off the monitors the overlay covers the user sees no frozen screen: no pick there.
    if (!Space().Contains(DevicePos(event)))
        return;
    done(mrOk);
}

} // namespace snap
