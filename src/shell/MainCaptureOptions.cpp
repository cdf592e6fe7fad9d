// The capture options command.

#include "shell/Main.h"

#include "dialogs/CaptureOptions.h"
#include "toolkit/core/IniFiles.h"
#include "toolkit/core/Log.h"

namespace snap {

void TMainForm::CaptureOptions1Click()
{
    TCaptureOptionsDlg* dialog = Dialogs.CaptureOptionsDlg;
    if (!dialog) {
        qCWarning(lcShell, "no capture options dialog: it could not be made at start-up");
        return;
    }
    // The captures read the options as each one starts; the keys are taken at once.
    if (EditCaptureOptions(*dialog, SettingsFile()))
        UseHotKeys(TCaptureOptions::Load(TIniFile(SettingsFile())).HotKeys);
}

} // namespace snap
