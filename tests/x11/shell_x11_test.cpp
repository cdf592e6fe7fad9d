// The main window on a real X server under a window manager: always on top, the desktop
// capture leaving the program out of the picture, and F7 while another program has the focus.

#include "MainWindowX11Fixture.h"

#include "capture/IDlgUt.h"
#include "capture/SystemCommands.h"
#include "formats/graphics/Bitmap.h"
#include "platform/x11/X11Services.h"
#include "shell/Main.h"
#include "toolkit/forms/Dialogs.h"
#include "toolkit/forms/Forms.h"
#include "toolkit/forms/Image.h"
#include "toolkit/forms/SystemMenu.h"

#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace snap;

namespace {

class MainWindowX11 : public x11test::TMainWindowTest {
protected:
    xcb_window_t Id() const { return static_cast<xcb_window_t>(form->winId()); }
};

// Captures without the wait that lets other windows repaint, which these tests do not look at.
class MainWindowX11NoDelay : public MainWindowX11 {
protected:
    void BeforeCreate() override
    {
        QFile ini(folder.path() + "/Snapholme.Ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Program Options]\nDelay Time=0\n");
    }
};

} // namespace

TEST_F(MainWindowX11, AlwaysOnTopGoesThroughTheWindowManagerAndSurvivesACapture)
{
    x11test::TOtherClient other;
    form->MainSystemMenu()->Choose(cmAlwaysOnTop);
    EXPECT_TRUE(x11test::WaitUntil([&] { return other.HasState(Id(), "_NET_WM_STATE_ABOVE"); }));
    EXPECT_TRUE(form->TaskbarSystemMenu()->Items().at(5).Checked);

    form->Item(TMainItem::Desktop1)->trigger();
    ASSERT_EQ(form->MDIChildCount(), 1);
    // Back on the screen, with what the window manager made of it.
    ASSERT_TRUE(x11test::WaitFor([&] { return Shown(); }, "the program back on the screen"));
    ASSERT_TRUE(x11test::CaughtUp());
    EXPECT_TRUE(x11test::WaitFor([&] { return other.HasState(Id(), "_NET_WM_STATE_ABOVE"); },
                                 "always on top again after the capture"));

    form->TaskbarSystemMenu()->Choose(cmAlwaysOnTop);
    EXPECT_TRUE(x11test::WaitUntil([&] { return !other.HasState(Id(), "_NET_WM_STATE_ABOVE"); }));
    EXPECT_FALSE(form->MainSystemMenu()->Items().at(6).Checked);
}

TEST_F(MainWindowX11, TheDesktopCaptureShowsTheScreenWithoutTheProgram)
{
    // Another program's window fills the screen in a known colour, below ours.
    x11test::TOtherClient other;
    const QSize size(Screen->Width(), Screen->Height());
    other.CreateWindow(0, QRect(QPoint(0, 0), size), true);
    other.Sync();
    form->raise();
    form->activateWindow();
    ASSERT_TRUE(x11test::WaitFor([&] { return form->isActiveWindow(); }, "the main window active"));
    ASSERT_TRUE(x11test::CaughtUp());
    const QRect where = form->frameGeometry();

    form->Item(TMainItem::Desktop1)->trigger(); // the default delay, from the settings' defaults
    ASSERT_EQ(form->MDIChildCount(), 1);
    const auto* bitmap = dynamic_cast<const TBitmap*>(
        snaptest::NewestImageWindow(*form)->Image1->Picture().Graphic());
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->Image().size(), size);
    // Where the main window stood, the capture shows the other program's black window.
    const QImage& img = bitmap->Image();
    int ours = 0;
    for (int y = where.top() + 5; y < where.bottom(); y += 17)
        for (int x = where.left() + 5; x < where.right(); x += 17)
            if (QRect(QPoint(0, 0), size).contains(x, y) && img.pixel(x, y) != qRgb(0, 0, 0))
                ++ours;
    EXPECT_EQ(ours, 0);
    EXPECT_TRUE(form->isVisible()); // and the program is back
    EXPECT_TRUE(
        x11test::WaitUntil([&] { return form->Item(TMainItem::FileSaveItem)->isEnabled(); }));
    // The screen's size, not the part of the picture the window shows.
    EXPECT_EQ(info->edWidth->text().toInt(), other.ScreenSize().width());
    EXPECT_EQ(info->edHeight->text().toInt(), other.ScreenSize().height());
}

TEST_F(MainWindowX11NoDelay, F7WithAnotherProgramFocusedCapturesOnce)
{
    if (!x11test::HaveTool("xdotool"))
        GTEST_SKIP() << "xdotool is not installed";
    x11test::TOtherClient other;
    const xcb_window_t w = other.CreateWindow(0, QRect(10, 10, 200, 100), false);
    ASSERT_TRUE(x11test::WaitFor([&] { return other.Viewable(w); }, "the other window mapped"));
    other.Focus(w);
    ASSERT_TRUE(x11test::WaitFor([&] { return !form->isActiveWindow(); },
                                 "the main window to lose the focus to the other window"));
    x11test::Run("xdotool", {"key", "F7"});
    EXPECT_TRUE(x11test::WaitFor([&] { return form->MDIChildCount() == 1; }, "the capture"));
    ASSERT_TRUE(x11test::CaughtUp()); // a second capture would have come by now
    EXPECT_EQ(form->MDIChildCount(), 1);
    EXPECT_EQ(form->ActiveMDIChild()->Caption().section('/', -1), "Capture 1");

    // With our own window active the hot key still fires once, not once more for the menu.
    ASSERT_TRUE(x11test::WaitFor([&] { return Shown(); }, "the program back on the screen"));
    form->activateWindow();
    ASSERT_TRUE(x11test::WaitFor([&] { return form->isActiveWindow(); }, "the main window active"));
    x11test::Run("xdotool", {"key", "F7"});
    EXPECT_TRUE(x11test::WaitFor([&] { return form->MDIChildCount() == 2; }, "the capture"));
    ASSERT_TRUE(x11test::CaughtUp());
    EXPECT_EQ(form->MDIChildCount(), 2);
    EXPECT_EQ(form->ActiveMDIChild()->Caption().section('/', -1), "Capture 2");
}

// The program leaves the screen for a capture and comes back as it stood, however many image
// windows it holds: none of them is shown again (each would be activated and laid out anew),
// the maximized frame stays maximized and where it was, and the new capture is the active one.
TEST_F(MainWindowX11NoDelay, ACaptureWithAHundredWindowsOpenBringsTheProgramBackAsItStood)
{
    for (int i = 0; i < 100; ++i)
        form->Item(TMainItem::FileNewItem)->trigger();
    ASSERT_EQ(form->MDIChildCount(), 100);
    form->showMaximized();
    x11test::TOtherClient other;
    ASSERT_TRUE(x11test::WaitFor(
        [&] {
            return other.HasState(Id(), "_NET_WM_STATE_MAXIMIZED_VERT") &&
                   other.HasState(Id(), "_NET_WM_STATE_MAXIMIZED_HORZ");
        },
        "the main window maximized"));
    ASSERT_TRUE(x11test::CaughtUp());
    const QRect where = x11test::FrameGeometry(Id());

    struct TShows : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Show)
                ++count;
            return false;
        }
    } shows;
    for (QMdiSubWindow* sub : qobject_cast<QMdiArea*>(form->centralWidget())->subWindowList())
        sub->installEventFilter(&shows);

    form->Item(TMainItem::Desktop1)->trigger();
    ASSERT_EQ(form->MDIChildCount(), 101);
    EXPECT_TRUE(x11test::WaitUntil([&] { return x11test::IsManaged(form.get()); }));
    EXPECT_TRUE(x11test::WaitUntil([&] { return form->isActiveWindow(); }));
    EXPECT_EQ(shows.count, 0);
    EXPECT_TRUE(other.HasState(Id(), "_NET_WM_STATE_MAXIMIZED_VERT"));
    EXPECT_TRUE(other.HasState(Id(), "_NET_WM_STATE_MAXIMIZED_HORZ"));
    EXPECT_EQ(x11test::FrameGeometry(Id()), where);
    EXPECT_EQ(form->ActiveMDIChild()->Caption().section('/', -1), "Capture 101");
    EXPECT_TRUE(form->Item(TMainItem::FileSaveItem)->isEnabled());
}
