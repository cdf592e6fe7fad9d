#pragma once

// The real main window on the real X server with the X11 services, a temporary program folder
// and the message seam; the window is up and taken in by the window manager.

#include "X11TestSupport.h"

#include "capture/IDlgUt.h"
#include "platform/x11/X11Services.h"
#include "platform/x11/X11WindowManager.h"
#include "shell/Main.h"
#include "toolkit/forms/Dialogs.h"
#include "toolkit/forms/Forms.h"

#include <QTemporaryDir>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

namespace x11test {

class TMainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app = std::make_unique<snap::TApplication>();
        screen = std::make_unique<snap::TScreen>();
        app->Title = "Snapholme";
        app->SetExeName(folder.path() + "/snapholme32");
        BeforeCreate();
        snap::TMessageSeam::Install();
        info = std::make_unique<snap::TInfoDlg>();
        form = std::make_unique<snap::TMainForm>(snap::MakeX11Services());
        form->Dialogs.InfoDlg = info.get();
        form->show();
        // Without a window manager nobody takes the window in: shown on the screen is enough.
        const bool managed = snap::TX11WindowManager().HasWindowManager();
        ASSERT_TRUE(WaitUntil([&] {
            return managed ? IsManaged(form.get())
                           : form->windowHandle() && form->windowHandle()->isExposed();
        }));
        form->activateWindow();
        Settle();
    }
    void TearDown() override
    {
        form.reset();
        info.reset();
        snap::TMessageSeam::Remove();
        screen.reset();
        app.reset();
    }
    // Runs before the main window is made (the settings file, for instance).
    virtual void BeforeCreate() {}

    QTemporaryDir folder;
    std::unique_ptr<snap::TApplication> app;
    std::unique_ptr<snap::TScreen> screen;
    std::unique_ptr<snap::TInfoDlg> info;
    std::unique_ptr<snap::TMainForm> form;
};

} // namespace x11test
