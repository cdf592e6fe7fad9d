// The pointer's marks on the rulers and its readout at zoom 1, 2, 4 and 8, screen scale 1.

#include "PointerMarks.h"

using namespace snaptest;

TEST_F(PointerMarksTest, MarksStandOnThePointersColumnAndRowAndTheReadoutNamesIt)
{
    ExpectMarksAtEveryZoom();
    EXPECT_EQ(dpr, 1.0);
}
