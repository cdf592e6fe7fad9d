// Screen reads on a 16-bit display keep the screen's own format.

#include "X11TestSupport.h"

#include "platform/x11/X11DisplayInfo.h"
#include "platform/x11/X11ScreenReader.h"

#include <QWidget>
#include <gtest/gtest.h>

// Grabs a pure red window through both reader paths and checks the image's format and the pixels
// around the window's edges.
TEST(Depth16, GrabIsRgb16AndPureColoursSurvive)
{
    ASSERT_EQ(snap::TX11DisplayInfo().BitsPerPixel(), 16) << "needs a server at depth 16";
    for (auto path :
         {snap::TX11ScreenReader::EPath::Auto, snap::TX11ScreenReader::EPath::CoreOnly}) {
        snap::TX11ScreenReader reader(path);
        QWidget w(nullptr, Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
        w.setGeometry(0, 0, 33, 17); // odd width: rows padded differently on each side
        w.setStyleSheet(QStringLiteral("background: #ff0000"));
        w.show();
        QImage image;
        ASSERT_TRUE(x11test::WaitUntil([&] {
            // The grab starts at x = -3, so screen column 0 is image column 3 and the window's
            // last pixel (32, 16) is image pixel (35, 16). Column 2 lies off the screen and must
            // read black.
            image = reader.Grab(QRect(-3, 0, 40, 20));
            return image.pixel(3, 0) == qRgb(255, 0, 0);
        }));
        EXPECT_EQ(image.format(), QImage::Format_RGB16);
        EXPECT_EQ(image.pixel(3 + 32, 16), qRgb(255, 0, 0));
        EXPECT_EQ(image.pixel(2, 0), qRgb(0, 0, 0));
        EXPECT_NE(image.pixel(3 + 33, 17), qRgb(255, 0, 0));
    }
}
