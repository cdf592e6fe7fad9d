// Roll-up without a window manager: the program's own button rolls up and down by a real click.

#include "RollUpTests.h"

#include "platform/x11/X11WindowManager.h"

using namespace rolluptest;

TEST_F(RollUp, TheButtonRollsUpAndTheStripKeepsItWithinReach)
{
    ASSERT_FALSE(snap::TX11WindowManager().HasWindowManager())
        << "this test needs a server without a window manager";
    RollUpAndDownByHand();
}
