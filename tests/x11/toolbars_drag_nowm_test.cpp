// Toolbars dragged with the real pointer on a server without a window manager.

#include "ToolBarDragTests.h"

#include "platform/x11/X11WindowManager.h"

using namespace toolbartest;

// Runs toolbar drag scenarios whose steps live in shared helpers that take the fixture. The first
// test also requires that no window manager answers on the server; the other three go straight to
// their helper.
TEST_F(ToolBarDrag, DragOutFloatsAndDragOntoTheLeftDocksThere)
{
    ASSERT_FALSE(snap::TX11WindowManager().HasWindowManager())
        << "this test needs a server without a window manager";
    DragOutAndBackToTheLeft(*this, *form);
}

TEST_F(ToolBarDrag, DoubleClickFloatsAndARestartKeepsThePlaces)
{
    DoubleClickFloatsAndRestartKeepsThePlaces(*this);
}

TEST_F(ToolBarDrag, AFloatingBarShowsItsCaptionAndMovesByIt)
{
    AFloatingBarShowsItsCaptionAndMovesByIt(*this);
}

TEST_F(ToolBarDrag, AFloatingBarLeavesForACaptureAndComesBackWhereItStood)
{
    AFloatingBarLeavesForACaptureAndComesBackWhereItStood(*this);
}
