// The overlays' magnifier on a real X server at scale 1.

#include "LoupeX11Tests.h"

TEST(LoupeOnScreen, CentreCellAndReadoutAtFortyPoints)
{
    loupetest::CentreCellAndReadout(1.0);
}

TEST(LoupeOnScreen, CapturesNeverHoldTheLoupe)
{
    loupetest::CapturesNeverHoldTheLoupe();
}
