// The rulers' numbered marks on the picture columns and rows they name, on a screen scaled 1.5:
// the picture one to one on device pixels, and the rulers' zero on the same pixel as it.

#include "RulerMarks.h"

namespace {
const bool scaled = qputenv("QT_SCALE_FACTOR", "1.5");
} // namespace

using namespace snaptest;

TEST_F(RulerMarksTest, NumberedMarksStandOnThePictureColumnsAndRowsTheyNameAtAFractionalScale)
{
    ASSERT_TRUE(scaled);
    ExpectMarksOnThePicture();
    EXPECT_EQ(dpr, 1.5);
}
