#pragma once

// The real main window on the real X server with the X11 services, a temporary program folder
// and the message seam; the window is up and taken in by the window manager.

#include "X11TestSupport.h"

#include "support/ImageWindows.h"
#include "support/Wait.h"

#include "capture/IDlgUt.h"
#include "platform/x11/X11Services.h"
#include "platform/x11/X11WindowManager.h"
#include "shell/Main.h"
#include "toolkit/forms/Dialogs.h"
#include "toolkit/forms/Forms.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <functional>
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
        // The start-up wait behind the splash is not what these tests check: it passes at once.
        // The captures' delays stay real, for the server and the window manager to catch up.
        app->SetClock(std::make_unique<snaptest::TInstantClock>());
        form = std::make_unique<snap::TMainForm>(snap::MakeX11Services());
        app->SetClock(nullptr);
        snap::TMainDialogs dialogs;
        dialogs.InfoDlg = info.get();
        form->HandOver(dialogs);
        form->show();
        ASSERT_TRUE(WaitFor([&] { return Shown(); }, "the main window to come on the screen"));
        form->activateWindow();
        ASSERT_TRUE(
            WaitFor([&] { return form->isActiveWindow(); }, "the main window to be active"));
        ASSERT_TRUE(WaitFor([&] { return Placed(*form); }, "the main window to stand centred"))
            << Where(*form);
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

    bool Shown() const { return OnScreen(*form, managed); }
    // Where a window stands, for a failure's message.
    static std::string Where(QWidget& w)
    {
        const QRect server = OuterFrame(static_cast<xcb_window_t>(w.winId()));
        const QRect qt = w.frameGeometry();
        return QStringLiteral("the server has its frame at %1,%2 %3x%4, Qt at %5,%6 %7x%8")
            .arg(server.x())
            .arg(server.y())
            .arg(server.width())
            .arg(server.height())
            .arg(qt.x())
            .arg(qt.y())
            .arg(qt.width())
            .arg(qt.height())
            .toStdString();
    }
    bool Placed(QWidget& w) const { return Centred(w, managed); }

    // Moves the main window's frame to p and waits until the server shows it there.
    ::testing::AssertionResult MoveFrame(QPoint p)
    {
        form->move(p);
        return WaitFor(
            [&] {
                return OuterFrame(static_cast<xcb_window_t>(form->winId())).topLeft() == p &&
                       form->frameGeometry().topLeft() == p;
            },
            "the main window's frame to stand where it was moved");
    }

    // Presses a hot key (xdotool) and waits until its capture has made its window and the
    // program is back on the screen. The overlay runs its own loop, so onOverlay is played from
    // a timer once the overlay is up and holds the pointer.
    ::testing::AssertionResult CaptureByHotKey(const char* key,
                                               const std::function<void()>& onOverlay)
    {
        const int before = form->MDIChildCount();
        QTimer player;
        bool played = false;
        QObject::connect(&player, &QTimer::timeout, [&] {
            QWidget* overlay = QApplication::activeModalWidget();
            if (played || !overlay || !overlay->objectName().startsWith("Form"))
                return;
            played = true;
            EXPECT_TRUE(
                WaitFor([] { return !OtherCanGrab(false); }, "the overlay to hold the pointer"));
            onOverlay();
        });
        if (onOverlay)
            player.start(20);
        x11test::Run("xdotool", {"key", key});
        if (::testing::AssertionResult made =
                WaitFor([&] { return form->isVisible() && form->MDIChildCount() > before; },
                        "the capture's window", 10000);
            !made)
            return made;
        if (::testing::AssertionResult back =
                WaitFor([&] { return Shown() && form->isActiveWindow(); },
                        "the program to be back on the screen and active");
            !back)
            return back;
        return CaughtUp();
    }

    QTemporaryDir folder;
    std::unique_ptr<snap::TApplication> app;
    std::unique_ptr<snap::TScreen> screen;
    std::unique_ptr<snap::TInfoDlg> info;
    std::unique_ptr<snap::TMainForm> form;
    const bool managed = snap::TX11WindowManager().HasWindowManager();
};

} // namespace x11test
