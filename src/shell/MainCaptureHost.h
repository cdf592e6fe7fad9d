/*
 * Lets the capture controller drive the main window through four interfaces, all implemented by
 * one object that works directly on the form's own fields. The picture goes through the form's
 * NewChild: Fill puts the bitmap in, the sizing calls fit the window around it, and CloseWindow or
 * DropEmptyWindow takes the window away. The sizing calls use NewChild without testing it, so they
 * need a window that still exists, which HasWindow tells. Image count, folder and name are read
 * and written in the form, so the rest of the window sees a capture's changes at once.
 */
#pragma once

// The main window as the captures see it: its new image window, its leaving and coming back,
// the information fields, the state the captures share and the application's clock.

#include "capture/CaptureController.h"
#include "capture/IDlgUt.h"
#include "dialogs/CaptureOptions.h"
#include "shell/Main.h"
#include "toolkit/components/WinRoll.h"
#include "toolkit/core/IniFiles.h"
#include "toolkit/core/PathParts.h"
#include "toolkit/forms/Dialogs.h"
#include "toolkit/forms/Forms.h"
#include "toolkit/forms/Image.h"
#include "toolkit/forms/StatusBar.h"

#include <QMdiSubWindow>

namespace snap {

// Nested in TMainForm, so it may use the form's private members. CreateCaptureController passes
// the one object to the controller once for each interface.
class TMainForm::TCaptureHost : public ICaptureHost,
                                public ICaptureReport,
                                public ICaptureState,
                                public IClock {
public:
    explicit TCaptureHost(TMainForm& form) : form_(form) {}

    bool Rolled() override { return form_.WinRoller1 && form_.WinRoller1->Roller(); }
    void LeaveScreen() override { Application->Minimize(form_.services_.WindowManager.get()); }
    void ComeBack() override
    {
        if (Application)
            Application->Restore();
    }
    void NewWindow(const QString& name) override
    {
        form_.CreateImageWindow(name);
        form_.StatusBar->SetPanelText(2, ExtractFileName(name));
    }
    bool HasWindow() override { return form_.NewChild; }
    void Fill(std::unique_ptr<TBitmap> bitmap) override
    {
        // NewChild is a QPointer and turns null when its window is destroyed, for instance during
        // a countdown. The bitmap is then simply freed with the parameter.
        if (TMDIChild* child = form_.NewChild)
            child->Image1->Picture().Assign(bitmap.get());
    }
    void RangeToPicture() override { form_.NewChild->RangeToPicture(); }
    void FitToPicture() override { form_.NewChild->FitToPicture(); }
    void SetSizeHint() override { form_.NewChild->SetSizeHint(); }
    QSize ImageSize() override
    {
        // The picture control as laid out, as large as its picture.
        return form_.NewChild->Image1->ControlSize();
    }
    void Centre() override { form_.Centre(); }
    void CloseWindow() override
    {
        if (TMDIChild* child = form_.NewChild; child && !child->Closing())
            child->SubWindow()->close();
    }
    void DropEmptyWindow() override
    {
        // Deleting sends no close event, unlike close() in CloseWindow, so nothing can prompt or
        // refuse. A window that already has a picture is kept.
        if (TMDIChild* child = form_.NewChild;
            child && !child->Closing() && child->Image1->Picture().Empty())
            delete child->SubWindow();
    }
    void CountDown(int secondsLeft) override
    {
        if (secondsLeft <= 0) {
            if (counting_)
                form_.setWindowTitle(title_);
            counting_ = false;
            return;
        }
        // The caption is saved on the first call only, or the numbers would pile up. With the
        // caption "Snapholme32 Lite", 3 shows "Snapholme32 Lite - 3", 2 shows "Snapholme32 Lite -
        // 2", and 0 puts the plain caption back.
        if (!counting_)
            title_ = form_.windowTitle();
        counting_ = true;
        form_.setWindowTitle(title_ + QStringLiteral(" - ") + QString::number(secondsLeft));
    }
    void BadSelection() override
    {
        MessageDlg(QStringLiteral("Error selecting rectangle, try again!"),
                   TMsgDlgType::mtInformation, mbOK, 0);
    }
    void PictureSize(int width, int height) override
    {
        if (TInfoDlg* info = form_.Dialogs.InfoDlg) {
            info->edHeight->setText(QString::number(height));
            info->edWidth->setText(QString::number(width));
        }
    }

    std::int32_t DelayTime() override { return form_.DelayTime; }
    QString FileDirectory() override { return form_.FileDirectory; }
    std::int32_t ImageCount() override { return form_.ImageCount; }
    void SetImageCount(std::int32_t count) override { form_.ImageCount = count; }
    QString CurrentImageName() override { return form_.CurrentImageName; }
    void SetCurrentImageName(const QString& name) override { form_.CurrentImageName = name; }
    // Read as each capture starts: what Capture Options stored last.
    TCaptureOn CaptureOn() override
    {
        return TCaptureOptions::Load(TIniFile(form_.SettingsFile())).CaptureOn;
    }
    bool ShowLoupe() override
    {
        return TCaptureOptions::Load(TIniFile(form_.SettingsFile())).Loupe;
    }

    // The application's clock of the moment: tests and benchmarks replace it.
    std::uint32_t Tick() override { return Application->Clock().Tick(); }
    void WaitForEvents(std::uint32_t ms) override { Application->Clock().WaitForEvents(ms); }

private:
    // The form owns this object through captureHost_, so the reference holds for the object's
    // whole life.
    TMainForm& form_;
    // The caption a countdown stands in for.
    QString title_;
    // True while title_ holds a caption to put back; a 0 without a running countdown therefore
    // leaves the title alone.
    bool counting_ = false;
};

} // namespace snap
