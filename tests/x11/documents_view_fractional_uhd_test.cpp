// An image window on a screen scaled by 1.5, where widgets start between device pixels: the
// picture still one to one on whole device pixels, with the rulers' marks on its columns.

#include "ImageViewChecks.h"

namespace {

// Before the test program's QApplication exists.
const bool scaled = qputenv("QT_SCALE_FACTOR", "1.5");

} // namespace

using x11test::ImageViewTest;

TEST_F(ImageViewTest, ThePictureIsShownPixelForPixelWithTheRulersOnItAtScale1Point5)
{
    ASSERT_TRUE(scaled);
    EXPECT_EQ(dpr, 1.5);
    ExpectOneToOneWithRulersOnIt();
}

TEST_F(ImageViewTest, TheRealPointerIsReadAndMarkedOnTheRulersAtScale1Point5)
{
    ASSERT_TRUE(scaled);
    EXPECT_EQ(dpr, 1.5);
    ExpectPointerReadoutAndMarksOnScreen();
}
