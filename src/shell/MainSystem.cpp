// The system-menu additions and the message hook that carries them out.

#include "shell/Main.h"

#include "toolkit/forms/Forms.h"
#include "toolkit/forms/SystemMenu.h"

namespace snap {

void TMainForm::wmHandleMessages(TMessage& msg, bool& handled)
{
    Q_UNUSED(handled); // never set: the window sees the message as usual
    if (msg.Msg != WM_SYSCOMMAND)
        return;
    switch (msg.WParam) {
    case 1000:
        ToggleOnTop();
        break;
    case 1001:
        Desktop1Click();
        break;
    case 1002:
        Area1Click();
        break;
    case 1003:
        CaptureWindowClick();
        break;
    case 1004:
        CaptureIcon1Click();
        break;
    default:
        break;
    }
}

void TMainForm::ToggleOnTop()
{
    OnTop = !OnTop;
    if (services_.WindowManager)
        services_.WindowManager->SetStayOnTop(this, OnTop);
    SystemMenu->CheckMenuItem(1000, OnTop);
    TaskbarMenu->CheckMenuItem(1000, OnTop);
}

} // namespace snap
