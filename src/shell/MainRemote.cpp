// Work that reaches the main window from outside it: the command line and the session bus.

#include "shell/Main.h"

#include "toolkit/forms/Forms.h"

namespace snap {

// Work that comes before the first activation finds the settings read, as a menu command would.
void TMainForm::ReadSettingsOnce()
{
    if (!settingsLoaded_)
        LoadSettings();
}

void TMainForm::RunCapture(TCaptureKind kind)
{
    Application->Guard([this, kind] {
        ReadSettingsOnce();
        Capture(kind);
    });
}

void TMainForm::OpenFiles(const QStringList& paths)
{
    Application->Guard([this] { ReadSettingsOnce(); });
    // One error box for each file that fails; the others still open.
    for (const QString& path : paths)
        Application->Guard([this, path] { OpenFile(path); });
}

} // namespace snap
