// The rulers' numbered marks on the picture columns and rows they name, at the screen's scale 1.

#include "RulerMarks.h"

using namespace snaptest;

TEST_F(RulerMarksTest, NumberedMarksStandOnThePictureColumnsAndRowsTheyName)
{
    ExpectMarksOnThePicture();
    EXPECT_EQ(dpr, 1.0);
}
