// The overlays when Qt scales the user interface (here by 2): they still cover the screen in
// device pixels, paint the frozen copy 1:1 and report the selection in device pixels.

#include "X11TestSupport.h"

#include "capture/capture2.h"
#include "platform/x11/X11ScreenReader.h"
#include "toolkit/forms/Dialogs.h"
#include "toolkit/forms/Forms.h"

#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

using snap::TRect;

namespace {

// Before the test program's QApplication exists.
const bool scaled = qputenv("QT_SCALE_FACTOR", "2");

// The image comes in by value, so the caller's frozen copy stays untouched and can be banded again
// for the next comparison.
QImage WithBand(QImage image, const TRect& r)
{
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x) {
            // Right and Bottom are exclusive: for {101, 101, 301, 203} the outline's last column
            // is 300 and its last row 202.
            const bool outline = x == r.Left || x == r.Right - 1 || y == r.Top || y == r.Bottom - 1;
            // An even x + y picks every second pixel: (101, 101) sums to 202 and is inverted,
            // (102, 101) sums to 203 and keeps its colour. The mask flips red, green and blue and
            // leaves alpha alone.
            if (outline && !((x + y) & 1))
                image.setPixel(x, y, image.pixel(x, y) ^ 0x00ffffffu);
        }
    return image;
}

} // namespace

TEST(ScaledOverlay, CoversTheScreenAndSelectsInDevicePixels)
{
    // Without the scale factor in the environment, logical and device pixels would be the same and
    // the checks below would prove nothing about scaling.
    ASSERT_TRUE(scaled);
    if (!x11test::HaveTool(QStringLiteral("xdotool")))
        GTEST_SKIP() << "xdotool is not installed";
    snap::TX11ScreenReader reader;
    snap::TScreen screen;
    screen.SetSizeSource([&] { return reader.ScreenSize(); });
    ASSERT_EQ(reader.ScreenSize(), QSize(1280, 1024));

    snap::TForm2 form(reader);
    // Qt's geometry is in logical pixels: 1280 x 1024 divided by 2. The X server's view of the
    // same window, checked further down, is in device pixels.
    EXPECT_EQ(form.geometry(), QRect(0, 0, 640, 512));
    const QImage frozen = form.ScreenCopy().copy();
    ASSERT_EQ(frozen.size(), QSize(1280, 1024));

    // The timer fires once ShowModal runs its event loop, so this body works on an open overlay. A
    // failed ASSERT in here leaves only the lambda; the form then stays open until the timer below
    // closes it.
    QTimer::singleShot(0, &form, [&] {
        ASSERT_TRUE(x11test::WaitUntil(
            [&] { return form.windowHandle() && form.windowHandle()->isExposed(); }));
        EXPECT_EQ(x11test::FrameGeometry(form.winId()), QRect(0, 0, 1280, 1024));
        // Both corners have odd device coordinates. 101 is 50.5 logical pixels, so a selection
        // rounded to whole logical pixels could not match the rectangle expected next.
        x11test::Run(QStringLiteral("xdotool"),
                     {QStringLiteral("mousemove"), QStringLiteral("101"), QStringLiteral("101"),
                      QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
                      QStringLiteral("301"), QStringLiteral("203")});
        EXPECT_TRUE(x11test::WaitUntil([&] {
            return form.SelectionRect == TRect{101, 101, 301, 203};
        })) << form.SelectionRect.Left
            << "," << form.SelectionRect.Top << "," << form.SelectionRect.Right << ","
            << form.SelectionRect.Bottom;
        const QImage banded = WithBand(frozen, {101, 101, 301, 203});
        EXPECT_TRUE(x11test::WaitUntil([&] {
            return reader.Grab(QRect(0, 0, 1280, 1024)) == banded;
        })) << "the frozen copy is not shown 1:1 with the band on device pixels";
        x11test::Run(QStringLiteral("xdotool"), {QStringLiteral("mouseup"), QStringLiteral("1")});
    });
    // Ends the modal loop if the drag never does; -1 in place of mrOk then makes the check of the
    // result fail instead of hanging the test.
    QTimer::singleShot(15000, &form, [&] { form.done(-1); });
    EXPECT_EQ(form.ShowModal(), snap::mrOk);
    EXPECT_EQ(form.SelectionRect, (TRect{101, 101, 301, 203}));
}

// Scaled by 2, one arrow key is still one device pixel: the band reaches odd device pixels,
// which no whole logical pixel of the pointer can.
TEST(ScaledOverlay, ArrowKeysMoveTheBandByOneDevicePixel)
{
    ASSERT_TRUE(scaled);
    if (!x11test::HaveTool(QStringLiteral("xdotool")))
        GTEST_SKIP() << "xdotool is not installed";
    snap::TX11ScreenReader reader;
    snap::TScreen screen;
    screen.SetSizeSource([&] { return reader.ScreenSize(); });
    // The pointer is placed before the form exists, because the band the keys make starts from the
    // pointer's position.
    x11test::Run(QStringLiteral("xdotool"),
                 {QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("100")});
    snap::TForm2 form(reader);
    const QImage frozen = form.ScreenCopy().copy();
    // From (100, 100), shift+Right adds 10 and three plain Rights add 3, giving 113; one Down
    // gives 101. The band is a single row, so all of it is outline: x = 100, 102 up to 112 are
    // inverted.
    const TRect made{100, 100, 113, 101};
    QTimer::singleShot(0, &form, [&] {
        ASSERT_TRUE(x11test::WaitUntil(
            [&] { return form.windowHandle() && form.windowHandle()->isExposed(); }));
        x11test::Run(QStringLiteral("xdotool"),
                     {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("20"),
                      QStringLiteral("space"), QStringLiteral("shift+Right"),
                      QStringLiteral("Right"), QStringLiteral("Right"), QStringLiteral("Right"),
                      QStringLiteral("Down")});
        EXPECT_TRUE(x11test::WaitUntil([&] { return form.SelectionRect == made; }))
            << form.SelectionRect.Right << "," << form.SelectionRect.Bottom;
        EXPECT_TRUE(x11test::WaitUntil([&] {
            return reader.Grab(QRect(0, 0, 1280, 1024)) == WithBand(frozen, made);
        })) << "the band the keys made is not on the screen's device pixels";
        // The second space finishes the selection that the first one began.
        x11test::Run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("space")});
    });
    QTimer::singleShot(15000, &form, [&] { form.done(-1); });
    EXPECT_EQ(form.ShowModal(), snap::mrOk);
    EXPECT_EQ(form.SelectionRect, made);
}
