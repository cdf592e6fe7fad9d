// The Image menu: the four captures through the capture controller, the hot keys that start
// them, and the roll-up caption.

#include "shell/Main.h"

#include "shell/MainCaptureHost.h"

namespace snap {

void TMainForm::CreateCaptureController()
{
    captureHost_ = std::make_unique<TCaptureHost>(*this);
    overlays_ = MakeScreenOverlays(services_.Screen, services_.Locator);
    capture_ = std::make_unique<TCaptureController>(services_, *captureHost_, *captureHost_,
                                                    *captureHost_, *overlays_, *captureHost_);
}

void TMainForm::Capture(TCaptureKind kind)
{
    capture_->Run(kind);
}

void TMainForm::SysHotKey1HotKey(int index)
{
    if (const TCaptureCommand* command = CaptureForHotKey(index))
        Capture(command->Kind);
}

void TMainForm::WinRoller1Roller(int state)
{
    if (state == 1)
        setWindowTitle(HotKeySummary());
    else if (state == 0)
        setWindowTitle(QStringLiteral("Snapholme32 Lite"));
}

} // namespace snap
