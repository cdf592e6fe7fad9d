// The Help menu.

#include "shell/Main.h"

#include "dialogs/About.h"
#include "dialogs/CompDlg.h"
#include "toolkit/forms/Forms.h"
#include "toolkit/help/HelpViewer.h"

namespace snap {

void TMainForm::Contents1Click()
{
    // The name is appended directly, so ExeFolder() has to end with a separator. HelpFile is set
    // even when there is no help system to show it.
    Application->HelpFile = Application->ExeFolder() + QStringLiteral("SNAPHOLME.HLP");
    if (THelpSystem* help = THelpSystem::Instance())
        help->ShowContents(Application->HelpFile);
}

void TMainForm::SpeedButton4Click()
{
    // The toolbar button shares the menu's command.
    Contents1Click();
}

void TMainForm::HelpAboutItemClick()
{
    if (Dialogs.AboutBox1)
        Dialogs.AboutBox1->exec();
}

void TMainForm::Components1Click()
{
    if (Dialogs.Comp)
        Dialogs.Comp->exec();
}

} // namespace snap
