// The rulers' numbered marks on the picture columns and rows they name, on a screen scaled 2.

#include "RulerMarks.h"

namespace {
const bool scaled = qputenv("QT_SCALE_FACTOR", "2");
} // namespace

using namespace snaptest;

TEST_F(RulerMarksTest, NumberedMarksStandOnThePictureColumnsAndRowsTheyNameWhenScaled)
{
    ASSERT_TRUE(scaled);
    ExpectMarksOnThePicture();
    EXPECT_EQ(dpr, 2.0);
}
