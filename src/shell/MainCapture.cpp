// The Image menu: the four captures, the hot keys that start them, and the roll-up caption.

#include "shell/Main.h"

#include "capture/IDlgUt.h"
#include "capture/capture2.h"
#include "capture/capture3.h"
#include "capture/capture4.h"
#include "toolkit/components/WinRoll.h"
#include "toolkit/core/Exceptions.h"
#include "toolkit/core/PathParts.h"
#include "toolkit/core/SafeMath.h"
#include "toolkit/forms/Dialogs.h"
#include "toolkit/forms/Forms.h"
#include "toolkit/forms/Image.h"
#include "toolkit/forms/StatusBar.h"

#include <QMdiSubWindow>
#include <exception>

namespace snap {

namespace {

// Refuses a capture started while another one is still running (a hot key during a wait):
// they would share the new window, the name and the counter.
// A capture that fails brings the program back before its error is shown, rather than leave
// it off the screen with no window to return to.
class TCaptureGuard {
public:
    explicit TCaptureGuard(bool& busy) : busy_(busy), entered_(!busy) { busy_ = true; }
    ~TCaptureGuard()
    {
        if (!entered_)
            return;
        busy_ = false;
        if (std::uncaught_exceptions() > 0 && Application)
            Application->Restore();
    }
    bool Entered() const { return entered_; }

private:
    bool& busy_;
    bool entered_;
};

// A capture this session cannot run is refused before it hides the program, takes a number or
// makes a window, so nothing is left behind.
void RefuseUnless(const TCapabilities& capabilities, TCaptureKind kind)
{
    if (!capabilities.CanCapture(kind))
        throw Exception(capabilities.Refusal(kind));
}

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
    ImageCount = CheckedAdd(ImageCount, 1);
    NameCapture();
}

void TMainForm::NameCapture()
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
    const QSize size = child ? child->Image1->ControlSize() : QSize(0, 0);
    const int h = size.height();
    const int w = size.width();
    if (TInfoDlg* InfoDlg = Dialogs.InfoDlg) {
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
    RefuseUnless(services_.Capabilities, TCaptureKind::Desktop);
    ImageCount = CheckedAdd(ImageCount, 1);
    Hide(DelayTime / 2);
    NameCapture();
    // Read before the window is made: a screen that cannot be read leaves no empty window.
    std::unique_ptr<TBitmap> bitmap = GrabDesktop(*services_.Screen);
    NewWindow();
    Fill(std::move(bitmap));
    if (TMDIChild* child = NewChild)
        child->RangeToPicture();
    Report();
    Application->Restore();
}

void TMainForm::Area1Click()
{
    TCaptureGuard guard(capturing_);
    if (!guard.Entered())
        return;
    RefuseUnless(services_.Capabilities, TCaptureKind::Area);
    Hide(DelayTime / 2);
    NumberAndName();
    NewWindow();
    CaptureSelectedArea();
    Centre();
    if (TMDIChild* child = NewChild)
        child->FitToPicture();
    Report();
    if (!Rolled())
        Application->Restore();
}

// Shows a selection overlay (a new one for every capture, so the frozen copy is taken now) and
// on a good rectangle grabs it from the live screen after the second wait; the overlay is
// released on every path.
template <class TOverlay> void TMainForm::CaptureSelected()
{
    try {
        TOverlay overlay(*services_.Screen);
        if (overlay.ShowModal() != mrOk)
            return;
        const TRect r = overlay.SelectionRect;
        if (r.Right > r.Left && r.Bottom > r.Top) {
            CaptureDelay(DelayTime / 2);
            Fill(GrabScreenRect(*services_.Screen, r.Left, r.Top, r.Right, r.Bottom));
        } else {
            BadSelection();
        }
    } catch (...) {
        // A screen that cannot be read takes this capture's window with it: the window is
        // still empty, so nothing is lost and nothing is left behind.
        if (TMDIChild* child = NewChild;
            child && !child->Closing() && child->Image1->Picture().Empty())
            delete child->SubWindow();
        throw;
    }
}

void TMainForm::CaptureSelectedArea()
{
    CaptureSelected<TForm2>();
}

void TMainForm::CaptureSelectedIcon()
{
    CaptureSelected<TForm4>();
}

void TMainForm::BadSelection()
{
    MessageDlg(QStringLiteral("Error selecting rectangle, try again!"), TMsgDlgType::mtInformation,
               mbOK, 0);
    // The empty window made for this capture goes through its close question.
    if (TMDIChild* child = NewChild; child && !child->Closing())
        child->SubWindow()->close();
}

void TMainForm::CaptureWindowClick()
{
    TCaptureGuard guard(capturing_);
    if (!guard.Entered())
        return;
    RefuseUnless(services_.Capabilities, TCaptureKind::Window);
    Hide(DelayTime);
    NumberAndName();
    auto overlay = std::make_unique<TForm3>(*services_.Screen);
    bool created = false;
    // Releasing the overlay, the information fields and the restore happen also when the
    // grab fails; the error then goes on to the standard box.
    auto finish = [&] {
        overlay.reset();
        if (TInfoDlg* InfoDlg = Dialogs.InfoDlg; created && InfoDlg) {
            TMDIChild* child = NewChild;
            InfoDlg->edHeight->setText(
                QString::number(child ? child->Image1->ControlSize().height() : 0));
            InfoDlg->edWidth->setText(
                QString::number(child ? child->Image1->ControlSize().width() : 0));
        }
        if (!Rolled())
            Application->Restore();
    };
    try {
        if (overlay->ShowModal() == mrOk) {
            NewWindow();
            created = true;
            CaptureDelay(DelayTime);
            IWindowLocator& locator = *services_.Locator;
            const std::uintptr_t window = locator.WindowFromPoint(locator.CursorPos());
            Fill(GrabWindow(*services_.Screen, locator, window));
            if (TMDIChild* child = NewChild) {
                child->FitToPicture();
                child->SetSizeHint();
            }
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void TMainForm::CaptureIcon1Click()
{
    TCaptureGuard guard(capturing_);
    if (!guard.Entered())
        return;
    RefuseUnless(services_.Capabilities, TCaptureKind::Icon);
    Hide(DelayTime / 2);
    NumberAndName();
    NewWindow();
    CaptureSelectedIcon();
    Centre();
    TMDIChild* child = NewChild;
    if (child)
        child->FitToPicture();
    // The icon size is reported as such, whatever was captured.
    if (TInfoDlg* InfoDlg = Dialogs.InfoDlg) {
        InfoDlg->edHeight->setText(QStringLiteral("32"));
        InfoDlg->edWidth->setText(QStringLiteral("32"));
    }
    if (child)
        child->SetSizeHint();
    if (!Rolled())
        Application->Restore();
}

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
