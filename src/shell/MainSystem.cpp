// The system-menu additions and the message hook that carries them out.

#include "shell/Main.h"

#include "capture/CaptureController.h"
#include "capture/SystemCommands.h"

#include "toolkit/forms/Forms.h"
#include "toolkit/forms/SystemMenu.h"

namespace snap {

void TMainForm::wmHandleMessages(TMessage& msg, bool& handled)
{
    Q_UNUSED(handled); // never set: the window sees the message as usual
    if (msg.Msg != WM_SYSCOMMAND)
        return;
    if (msg.WParam == cmAlwaysOnTop)
        ToggleOnTop();
    else if (const TCaptureCommand* c = CaptureForSystemCommand(static_cast<int>(msg.WParam)))
        Capture(c->Kind);
}

void TMainForm::ToggleOnTop()
{
    OnTop = !OnTop;
    if (services_.WindowManager)
        services_.WindowManager->SetStayOnTop(this, OnTop);
    SystemMenu->CheckMenuItem(cmAlwaysOnTop, OnTop);
    TaskbarMenu->CheckMenuItem(cmAlwaysOnTop, OnTop);
}

} // namespace snap
