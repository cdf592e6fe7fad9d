// The Image menu: the four captures, the hot keys that start them, and the roll-up caption.

#include "shell/Main.h"

#include "capture/IDlgUt.h"
#include "platform/components/WinRoll.h"
#include "platform/core/PathParts.h"
#include "platform/core/SafeMath.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Image.h"
#include "platform/forms/StatusBar.h"

#include <QMdiSubWindow>

namespace snap {

namespace {

// Refuses a capture started while another one is still running (a hot key during a wait):
// they would share the new window, the name and the counter.
class TCaptureGuard {
public:
    explicit TCaptureGuard(bool& busy) : busy_(busy), entered_(!busy) { busy_ = true; }
    ~TCaptureGuard()
    {
        if (entered_)
            busy_ = false;
    }
    bool Entered() const { return entered_; }

private:
    bool& busy_;
    bool entered_;
};

} // namespace

bool TMainForm::Rolled() const
{
    return WinRoller1 && WinRoller1->Roller();
}

void TMainForm::Hide(std::int32_t firstWait)
{
    if (Rolled())
        return;
    Application->Minimize();
    CaptureDelay(firstWait);
}

void TMainForm::NumberAndName()
{
    CurrentImageName = FileDirectory + QStringLiteral("/Capture ") + QString::number(ImageCount);
}

void TMainForm::NewWindow()
{
    CreateImageWindow(CurrentImageName);
    StatusBar->SetPanelText(2, ExtractFileName(CurrentImageName));
}

void TMainForm::Fill(std::unique_ptr<TBitmap> bitmap)
{
    if (TMDIChild* child = NewChild)
        child->Image1->Picture().Assign(bitmap.get());
}

void TMainForm::Report()
{
    TMDIChild* child = NewChild;
    // A window closed by this command still stands until the command returns; one already
    // gone reports nothing.
    const int h = child ? child->Image1->height() : 0;
    const int w = child ? child->Image1->width() : 0;
    if (InfoDlg) {
        InfoDlg->edHeight->setText(QString::number(h));
        InfoDlg->edWidth->setText(QString::number(w));
    }
    if (child)
        child->SetSizeHint();
}

void TMainForm::Desktop1Click()
{
    TCaptureGuard guard(capturing_);
    if (!guard.Entered())
        return;
    ImageCount = CheckedAdd(ImageCount, 1);
    Hide(DelayTime / 2);
    NumberAndName();
    NewWindow();
    Fill(GrabDesktop(*services_.Screen));
    if (TMDIChild* child = NewChild)
        child->RangeToPicture();
    Report();
    Application->Restore();
}

void TMainForm::Area1Click() {}

void TMainForm::CaptureWindowClick() {}

void TMainForm::CaptureIcon1Click() {}

void TMainForm::CaptureSelectedArea() {}

void TMainForm::CaptureSelectedIcon() {}

void TMainForm::BadSelection() {}

void TMainForm::SysHotKey1HotKey(int index)
{
    switch (index) {
    case 0:
        Desktop1Click();
        break;
    case 1:
        Area1Click();
        break;
    case 2:
        CaptureWindowClick();
        break;
    case 3:
        CaptureIcon1Click();
        break;
    default:
        break;
    }
}

void TMainForm::WinRoller1Roller(int state)
{
    if (state == 1)
        setWindowTitle(QStringLiteral("Capture Desktop: F7  Area: F8  Window: F9  Icon: F10"));
    else if (state == 0)
        setWindowTitle(QStringLiteral("Snapholme32 Lite"));
}

} // namespace snap
