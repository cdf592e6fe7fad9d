// The configuration command.

#include "shell/Main.h"

#include "dialogs/Showcfg.h"
#include "toolkit/core/Log.h"
#include "toolkit/forms/StatusBar.h"
#include "toolkit/toolbars/XToolBar.h"

#include <QCheckBox>

namespace snap {

// Binds the long-lived dialog to the form's settings for the length of one command. Without a
// dialog it logs a warning and changes nothing.
void TMainForm::ShowConfig1Click()
{
    TViewModifyDlg* dialog = Dialogs.ViewModifyDlg;
    if (!dialog) {
        qCWarning(lcShell, "no configuration dialog: it could not be made at start-up");
        return;
    }
    TConfigState state{DelayTime,
                       ProgramDirectory,
                       FileDirectory,
                       AutoSave,
                       SettingsFile(),
                       [this](bool on) {
                           // Passes the switch on to each bar that ToolBars() lists.
                           for (TXToolBar* bar : ToolBars())
                               bar->AutoSavePosition = on;
                       },
                       [this](const QString& folder) { StatusBar->SetPanelText(1, folder); }};
    // Unbound again however the command ends.
    struct TBinding {
        TViewModifyDlg* Dialog;
        ~TBinding() { Dialog->State = nullptr; }
    } binding{dialog};
    // The dialog points at a local object. The binding is declared after state and so destroyed
    // before it, even when EditConfiguration throws, which leaves no pointer to a dead object.
    dialog->State = &state;
    dialog->CheckBox1->setChecked(AutoSave);
    EditConfiguration(*dialog);
}

} // namespace snap
