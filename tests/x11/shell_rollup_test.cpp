// Roll-up under a window manager: the program's own button rolls up and down by a real click,
// and the window manager's shade still counts both ways.

#include "RollUpTests.h"

#include "platform/x11/X11WindowManager.h"

using namespace rolluptest;

TEST_F(RollUp, TheButtonRollsUpAndTheStripKeepsItWithinReach)
{
    ASSERT_TRUE(snap::TX11WindowManager().HasWindowManager()) << "needs a window manager";
    RollUpAndDownByHand();
    // The program's roll-up is its own strip, not the window manager's shade that hides it.
    x11test::TOtherClient other;
    EXPECT_FALSE(other.HasState(static_cast<xcb_window_t>(form->winId()), "_NET_WM_STATE_SHADED"));
}

TEST_F(RollUp, AMaximizedWindowRollsUpAndComesBackMaximized)
{
    form->showMaximized();
    x11test::TOtherClient other;
    const auto id = static_cast<xcb_window_t>(form->winId());
    ASSERT_TRUE(x11test::WaitFor(
        [&] {
            return form->isMaximized() && other.HasState(id, "_NET_WM_STATE_MAXIMIZED_VERT") &&
                   other.HasState(id, "_NET_WM_STATE_MAXIMIZED_HORZ");
        },
        "the main window maximized"));
    ASSERT_TRUE(x11test::CaughtUp());
    const QRect maximized = form->geometry();
    ClickOnScreen(Roller().Button());
    ASSERT_TRUE(x11test::WaitUntil([&] { return Roller().Roller(); }));
    ASSERT_TRUE(x11test::WaitUntil([&] { return form->height() == form->menuBar()->height(); }))
        << form->height();
    ASSERT_TRUE(x11test::CaughtUp());
    ClickOnScreen(Roller().Button());
    ASSERT_TRUE(x11test::WaitUntil([&] { return !Roller().Roller(); }));
    EXPECT_TRUE(x11test::WaitUntil([&] { return form->isMaximized(); }));
    EXPECT_TRUE(x11test::WaitUntil([&] { return form->geometry() == maximized; }))
        << form->geometry().width() << "x" << form->geometry().height();
}

TEST_F(RollUp, TheWindowManagersShadeCountsBothWays)
{
    x11test::TOtherClient other;
    const auto id = static_cast<xcb_window_t>(form->winId());
    other.SendState(id, 1, "_NET_WM_STATE_SHADED");
    ASSERT_TRUE(x11test::WaitUntil([&] { return Roller().Roller(); }));
    EXPECT_TRUE(x11test::WaitUntil([&] { return CaptionOnTheServer() == kSummary; }))
        << CaptionOnTheServer().toStdString();
    other.SendState(id, 0, "_NET_WM_STATE_SHADED");
    ASSERT_TRUE(x11test::WaitUntil([&] { return !Roller().Roller(); }));
    EXPECT_TRUE(x11test::WaitUntil([&] { return CaptionOnTheServer() == kCaption; }))
        << CaptionOnTheServer().toStdString();

    // Shaded by the window manager once more, the program's own roll-down unshades it.
    other.SendState(id, 1, "_NET_WM_STATE_SHADED");
    ASSERT_TRUE(x11test::WaitUntil([&] { return Roller().Roller(); }));
    Roller().SetRoller(false);
    EXPECT_TRUE(x11test::WaitUntil([&] { return !other.HasState(id, "_NET_WM_STATE_SHADED"); }));
    EXPECT_EQ(CaptionOnTheServer(), kCaption);
}
