// The Help menu.

#include "shell/Main.h"

#include "dialogs/About.h"
#include "dialogs/CompDlg.h"
#include "toolkit/core/Log.h"
#include "toolkit/forms/Forms.h"
#include "toolkit/help/HelpViewer.h"

namespace snap {

void TMainForm::Contents1Click()
{
    // The name is joined on without a separator, so ExeFolder() must end in one; HelpFile is set
    // even when no help window exists.
    Application->HelpFile = Application->ExeFolder() + QStringLiteral("SNAPHOLME.HLP");
    if (THelpSystem* help = Dialogs.Help)
        help->ShowContents(Application->HelpFile);
    else
        qCWarning(lcShell, "no help: the program made no help window for this run");
}

void TMainForm::SpeedButton4Click()
{
    Contents1Click();
}

void TMainForm::HelpAboutItemClick()
{
    // With no box the command does nothing and, unlike Contents1Click, logs nothing;
    // Components1Click does the same.
    if (Dialogs.AboutBox1)
        Dialogs.AboutBox1->exec();
}

void TMainForm::Components1Click()
{
    if (Dialogs.Comp)
        Dialogs.Comp->exec();
}

} // namespace snap
