// An image window on a screen scaled by 2: the picture one to one on device pixels, with the
// rulers counting its pixels.

#include "ImageViewChecks.h"

namespace {

// Before the test program's QApplication exists.
const bool scaled = qputenv("QT_SCALE_FACTOR", "2");

} // namespace

using x11test::ImageViewTest;

TEST_F(ImageViewTest, ThePictureIsShownPixelForPixelWithTheRulersOnItAtScale2)
{
    ASSERT_TRUE(scaled);
    EXPECT_EQ(dpr, 2.0);
    ExpectOneToOneWithRulersOnIt();
}

TEST_F(ImageViewTest, TheRealPointerIsReadAndMarkedOnTheRulersAtScale2)
{
    ASSERT_TRUE(scaled);
    EXPECT_EQ(dpr, 2.0);
    ExpectPointerReadoutAndMarksOnScreen();
}
