// The overlays' magnifier on a real X server with the user interface scaled by 2: still cells of
// device pixels, positions in device pixels.

#include "LoupeX11Tests.h"

namespace {

// Before the test program's QApplication exists.
const bool scaled = qputenv("QT_SCALE_FACTOR", "2");

} // namespace

TEST(ScaledLoupeOnScreen, CentreCellAndReadoutAtFortyPoints)
{
    ASSERT_TRUE(scaled);
    loupetest::CentreCellAndReadout(2.0);
}
