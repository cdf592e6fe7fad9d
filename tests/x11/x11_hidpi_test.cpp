// Screen reads and our own widgets' rectangles stay in device pixels when Qt scales the user
// interface (here by 2).

#include "X11TestSupport.h"

#include "platform/x11/X11ScreenReader.h"
#include "platform/x11/X11WindowLocator.h"

#include <QLabel>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Before the test program's QApplication exists.
const bool scaled = qputenv("QT_SCALE_FACTOR", "2");

} // namespace

TEST(ScaledInterface, SizesAndRectanglesAreInDevicePixels)
{
    ASSERT_TRUE(scaled);
    snap::TX11ScreenReader reader;
    EXPECT_EQ(reader.ScreenSize(), QSize(1280, 1024));

    QWidget top(nullptr, Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
    top.setGeometry(50, 60, 100, 80); // 100,120 200x160 on the screen
    top.setStyleSheet(QStringLiteral("background: #0000ff"));
    auto* label = new QLabel(&top);
    label->setGeometry(10, 20, 30, 15);
    label->setStyleSheet(QStringLiteral("background: #ff0000"));
    top.show();

    ASSERT_TRUE(x11test::WaitUntil([&] {
        const QImage image = reader.Grab(QRect(100, 120, 200, 160));
        return image.pixel(1, 1) == qRgb(0, 0, 255) &&
               image.pixel(20 + 2, 40 + 2) == qRgb(255, 0, 0);
    }));
    const QImage label2x = reader.Grab(QRect(120, 160, 60, 30));
    EXPECT_EQ(label2x.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(label2x.pixel(59, 29), qRgb(255, 0, 0));

    snap::TX11WindowLocator locator;
    EXPECT_EQ(locator.GetWindowRect(locator.WindowFromPoint(QPoint(125, 165))),
              QRect(120, 160, 60, 30));
    EXPECT_EQ(locator.GetWindowRect(locator.WindowFromPoint(QPoint(290, 270))),
              QRect(100, 120, 200, 160));
}
