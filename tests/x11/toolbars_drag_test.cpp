// Toolbars dragged with the real pointer under a window manager.

#include "ToolBarDragTests.h"

#include "platform/x11/X11WindowManager.h"

using namespace toolbartest;

// Hands the fixture to the shared toolbar drag helpers, with a window manager running. The first
// test asserts that one is present before dragging; the other three call their helper without a
// check of their own here.
TEST_F(ToolBarDrag, DragOutFloatsAndDragOntoTheLeftDocksThere)
{
    ASSERT_TRUE(snap::TX11WindowManager().HasWindowManager()) << "this test needs a window manager";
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
