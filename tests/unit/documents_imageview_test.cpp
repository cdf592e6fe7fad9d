// The image window's view rules without a window: zoom steps, pixel mapping, readout texts.

#include "documents/ImageView.h"

#include <gtest/gtest.h>

using namespace snap;

// Checks the arithmetic behind the image window on plain values, so no form is created. TZoom
// supplies a factor, and TViewMapping takes such a factor with the picture's origin and the screen
// scale to turn a pointer position into a picture pixel and a picture pixel into device pixels.
// The texts and the measuring band work in picture pixels, and ScrollForZoom takes the old and the
// new factor. The tests share no state, but the zoom and band tests are sequences in which a check
// depends on the calls before it.
TEST(ImageViewTest, ZoomStepsInPowersOfTwoFromAnEighthTo32)
{
    TZoom zoom;
    EXPECT_EQ(zoom.Factor(), 1.0);
    EXPECT_TRUE(zoom.Actual());
    std::vector<double> in;
    // In() moves first and then reports, so the list begins at 2, not 1, and a refused step ends
    // the loop.
    while (zoom.In())
        in.push_back(zoom.Factor());
    EXPECT_EQ(in, (std::vector<double>{2, 4, 8, 16, 32}));
    EXPECT_FALSE(zoom.In());
    EXPECT_EQ(zoom.Factor(), 32.0);
    // Back to 1, or the steps down would begin at 16.
    zoom.Reset();
    std::vector<double> out;
    while (zoom.Out())
        out.push_back(zoom.Factor());
    EXPECT_EQ(out, (std::vector<double>{0.5, 0.25, 0.125}));
    EXPECT_EQ(zoom.Factor(), 0.125);
}

TEST(ImageViewTest, LengthsInEveryRulerUnit)
{
    const struct {
        int pixels;
        TRulerUnits units;
        const char* text;
    } rows[] = {
        {312, TRulerUnits::ruPixels, "312"},
        {0, TRulerUnits::ruPixels, "0"},
        // cm = px x 2.54 / 96, to two decimals, halves up (8.255 is 8.26).
        {312, TRulerUnits::ruCentims, "8.26"},
        {88, TRulerUnits::ruCentims, "2.33"},
        {96, TRulerUnits::ruCentims, "2.54"},
        {1, TRulerUnits::ruCentims, "0.03"},
        {0, TRulerUnits::ruCentims, "0.00"},
        {3840, TRulerUnits::ruCentims, "101.60"},
        {312, TRulerUnits::ruInches, "3.25"},
        {88, TRulerUnits::ruInches, "0.92"},
        {96, TRulerUnits::ruDecInches, "1.00"},
        {1, TRulerUnits::ruInches, "0.01"},
        {2147483647, TRulerUnits::ruCentims, "56818838.16"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(RulerLength(r.pixels, r.units), QString::fromLatin1(r.text));
    }
    // The third argument replaces the 96 pixels to the inch used above: 300 / 300 is 1.00, where
    // 96 would give 3.13.
    EXPECT_EQ(RulerLength(300, TRulerUnits::ruInches, 300), "1.00");
}

TEST(ImageViewTest, ReadoutAndMeasureTexts)
{
    EXPECT_EQ(ReadoutText({312, 88}, qRgb(0xc0, 0xc0, 0xc0), TRulerUnits::ruPixels),
              "x 312  y 88 px  #C0C0C0");
    EXPECT_EQ(ReadoutText({312, 88}, qRgb(0xc0, 0xc0, 0xc0), TRulerUnits::ruCentims),
              "x 8.26  y 2.33 cm  #C0C0C0");
    EXPECT_EQ(ReadoutText({312, 88}, qRgb(0x1e, 0x90, 0xff), TRulerUnits::ruInches),
              "x 3.25  y 0.92 in  #1E90FF");
    // Alpha is 0 here, yet the colour is still named by its red, green and blue.
    EXPECT_EQ(ReadoutText({0, 0}, qRgba(1, 2, 3, 0), TRulerUnits::ruDecInches),
              "x 0.00  y 0.00 in  #010203");
    EXPECT_EQ(MeasureText({120, 45}, TRulerUnits::ruPixels), "120 x 45 px");
    // 120 x 2.54 / 96 is 3.175, which rounds up to 3.18; 45 gives 1.1906, so 1.19.
    EXPECT_EQ(MeasureText({120, 45}, TRulerUnits::ruCentims), "3.18 x 1.19 cm");
}

TEST(ImageViewTest, PixelUnderAPointAndTheDevicePixelsItCovers)
{
    const struct {
        const char* name;
        QPointF origin;
        double ratio;
        double zoom;
        QPointF point;
        std::optional<QPoint> pixel;
    } rows[] = {
        {"one to one", {10, 20}, 1, 1, {10, 20}, QPoint(0, 0)},
        {"before the picture", {10, 20}, 1, 1, {9, 20}, std::nullopt},
        {"last pixel", {10, 20}, 1, 1, {409, 319}, QPoint(399, 299)},
        {"past the last", {10, 20}, 1, 1, {410, 319}, std::nullopt},
        {"zoom 8", {10, 20}, 1, 8, {10 + 8 * 7 + 7, 20 + 8 * 3}, QPoint(7, 3)},
        {"zoom 8 next pixel", {10, 20}, 1, 8, {10 + 8 * 8, 20}, QPoint(8, 0)},
        {"scrolled", {-90, 20}, 1, 2, {10, 20}, QPoint(50, 0)},
        // Scale 2: the pointer at device pixel 41 is logical 20.5.
        {"scale 2", {10, 10}, 2, 1, {20.5, 10}, QPoint(21, 0)},
        {"scale 2 zoom 4", {10, 10}, 2, 4, {20.5, 12}, QPoint(5, 1)},
        // A reported position a hair before its device pixel still takes that pixel.
        {"scale 1.5", {10, 10}, 1.5, 1, {31.0 / 1.5, 10}, QPoint(16, 0)},
        {"zoom 1/2", {0, 0}, 1, 0.5, {7, 0}, QPoint(14, 0)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TViewMapping m{r.origin, r.ratio, r.zoom, QSize(400, 300)};
        // For "scale 2 zoom 4" the point is device 41, 24 and the origin 20, 20; the distance 21,
        // 4 divided by 4 gives pixel 5, 1.
        EXPECT_EQ(m.PixelAt(r.point), r.pixel);
        if (r.pixel) {
            // The pixel's device square holds the point.
            const QRect d = m.DeviceRect(*r.pixel);
            // The small addition keeps 31.0 / 1.5 * 1.5 on device pixel 31 if the product comes
            // out just below it.
            const QPoint device(int(std::floor(r.point.x() * r.ratio + 1e-6)),
                                int(std::floor(r.point.y() * r.ratio + 1e-6)));
            // Below zoom 1 several picture pixels share one device pixel, so the square of one of
            // them need not hold the point.
            if (r.zoom >= 1) {
                EXPECT_TRUE(d.contains(device)) << d.x() << "," << d.y();
            }
        }
    }
    const TViewMapping m{{10, 20}, 1, 4, QSize(400, 300)};
    // Unlike PixelAt, PixelNear has an answer outside the picture: the nearest edge pixel.
    EXPECT_EQ(m.PixelNear({0, 0}), QPoint(0, 0));
    EXPECT_EQ(m.PixelNear({1e6, 1e6}), QPoint(399, 299));
    // 10 + 2 x 4 is 18 and 20 + 3 x 4 is 32, with a side of 4 for the zoom.
    EXPECT_EQ(m.DeviceRect({2, 3}), QRect(18, 32, 4, 4));
}

TEST(ImageViewTest, MeasureBandHoldsBothCornersAndStaysOnThePicture)
{
    TMeasureBand band;
    EXPECT_FALSE(band.Active());
    EXPECT_TRUE(band.Pixels().isEmpty());
    band.Start({10, 20}, QSize(100, 50));
    // Both corners count, so a band that has not moved is one pixel, not empty.
    EXPECT_EQ(band.Pixels(), QRect(10, 20, 1, 1));
    band.MoveTo({4, 25});
    EXPECT_EQ(band.Pixels(), QRect(QPoint(4, 20), QPoint(10, 25)));
    band.MoveTo({9, 19}); // one back up and left: a 2 x 2 band
    EXPECT_EQ(band.Pixels(), QRect(9, 19, 2, 2));
    band.MoveTo({500, -7});
    // The moving corner is held to 99, 0 in the 100 x 50 picture, while the start stays at 10, 20.
    EXPECT_EQ(band.Pixels(), QRect(QPoint(10, 0), QPoint(99, 20)));
    band.Clear();
    EXPECT_FALSE(band.Active());
    // A default QSize is invalid, so there is no pixel to start on and the band stays inactive.
    band.Start({0, 0}, QSize());
    EXPECT_FALSE(band.Active());
}

TEST(ImageViewTest, ZoomKeepsThePointUnderTheAnchor)
{
    // Picture point 150 under view position 50 at zoom 1 stays under it at 2, 8 and 1/2.
    EXPECT_EQ(ScrollForZoom(100, 50, 1, 2), 250);
    EXPECT_EQ(ScrollForZoom(250, 50, 2, 8), 1150);
    EXPECT_EQ(ScrollForZoom(100, 50, 1, 0.5), 25);
    // 50 x 0.125 - 50 is negative, and a scroll position stops at 0.
    EXPECT_EQ(ScrollForZoom(0, 50, 1, 0.125), 0);
}
