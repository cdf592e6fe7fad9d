// The capture options command.

#include "shell/Main.h"

#include "dialogs/CaptureOptions.h"
#include "toolkit/core/Log.h"

namespace snap {

void TMainForm::CaptureOptions1Click()
{
    TCaptureOptionsDlg* dialog = Dialogs.CaptureOptionsDlg;
    if (!dialog) {
        qCWarning(lcShell, "no capture options dialog: it could not be made at start-up");
        return;
    }
    // The captures read the options as each one starts: nothing else to hand on.
    EditCaptureOptions(*dialog, SettingsFile());
}

} // namespace snap
