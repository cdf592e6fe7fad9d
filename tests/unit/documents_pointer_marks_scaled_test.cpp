// The pointer's marks on the rulers and its readout at zoom 1, 2, 4 and 8, screen scale 2.

#include "PointerMarks.h"

namespace {
const bool scaled = qputenv("QT_SCALE_FACTOR", "2");
} // namespace

using namespace snaptest;

TEST_F(PointerMarksTest, MarksStandOnThePointersColumnAndRowAndTheReadoutNamesItWhenScaled)
{
    ASSERT_TRUE(scaled);
    ExpectMarksAtEveryZoom();
    EXPECT_EQ(dpr, 2.0);
}
