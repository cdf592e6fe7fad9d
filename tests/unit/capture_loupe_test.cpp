// The overlays' magnifier: where it goes, what it reads, what it draws, and that it is only there
// when asked for.

#include "capture/Loupe.h"
#include "capture/capture2.h"
#include "capture/capture3.h"
#include "capture/capture4.h"
#include "support/FakeServices.h"
#include "support/TestSupport.h"
#include "toolkit/forms/Dialogs.h"
#include "toolkit/forms/Forms.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using snap::TRect;

namespace {

// Every pixel gets a colour worked out from its coordinates, so a picture read at the wrong place
// shows up as wrong colours. Red and green repeat after 256 pixels; the blue mix tells the repeats
// apart. Pixel (230, 140) has blue 1610 + 1820 = 3430, and 3430 & 255 = 102.
QImage Pattern(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x & 255, y & 255, (x * 7 + y * 13) & 255));
    return image;
}

} // namespace

TEST(LoupePlacement, BelowRightAndFlippedAtTheMonitorsEdges)
{
    const QSize size(130, 180);
    const QRect monitor(0, 0, 1280, 1024);
    // The loupe is 130 x 180 and keeps a gap of 24 from the pointer. At x = 1126 it spans 1150 to
    // 1279 and just fits. At 1127 it would need column 1280, so it goes to 1127 - 24 - 130 = 973.
    // Each axis flips on its own. With step 2 the result is rounded down to a multiple of 2: 501 +
    // 24 = 525 becomes 524.
    struct Case {
        const char* name;
        QPoint pointer;
        QRect monitor;
        int step;
        QPoint expected;
    } cases[] = {
        {"middle", {500, 400}, monitor, 1, {524, 424}},
        {"right edge: to the left", {1279, 400}, monitor, 1, {1279 - 24 - 130, 424}},
        {"bottom edge: above", {500, 1023}, monitor, 1, {524, 1023 - 24 - 180}},
        {"bottom right corner: both", {1279, 1023}, monitor, 1, {1125, 819}},
        {"top left corner", {0, 0}, monitor, 1, {24, 24}},
        {"just fits on the right", {1280 - 24 - 130, 0}, monitor, 1, {1150, 24}},
        {"one past: flips", {1280 - 24 - 129, 0}, monitor, 1, {1127 - 154, 24}},
        {"second monitor's left edge", {1920, 100}, QRect(1920, 0, 1920, 1080), 1, {1944, 124}},
        {"second monitor's right edge",
         {3839, 100},
         QRect(1920, 0, 1920, 1080),
         1,
         {3839 - 154, 124}},
        {"monitor above the primary", {10, -5}, QRect(0, -1080, 1920, 1080), 1, {34, -209}},
        {"scaled: whole logical pixels", {501, 401}, monitor, 2, {524, 424}},
        {"scaled, flipped", {1279, 1023}, monitor, 2, {1124, 818}},
        {"monitor narrower than the loupe", {50, 50}, QRect(0, 0, 100, 100), 1, {0, 0}},
    };
    for (const Case& c : cases) {
        const QRect at = snap::PlaceLoupe(c.pointer, size, c.monitor, 24, c.step);
        EXPECT_EQ(at.topLeft(), c.expected) << c.name;
        EXPECT_EQ(at.size(), size) << c.name;
        // A monitor smaller than the loupe can't contain it, and there the loupe may also cover
        // the pointer, so the 100 x 100 case is held only to its expected corner and size.
        if (c.monitor.width() >= size.width() && c.monitor.height() >= size.height()) {
            EXPECT_TRUE(c.monitor.contains(at)) << c.name;
            EXPECT_FALSE(at.contains(c.pointer)) << c.name;
        }
    }
}

TEST(LoupePlacement, TheMonitorUnderThePointer)
{
    // The second monitor starts 200 rows lower, which leaves an area above it that belongs to
    // neither. The point (2500, 50) lies there, 150 rows above the second monitor but 581 columns
    // right of the first one's last column.
    const snap::TCaptureSpace space({QRect(0, 0, 1920, 1080), QRect(1920, 200, 1280, 1024)});
    const QRect bounds = space.Bounds();
    EXPECT_EQ(snap::LoupeMonitor(space, {100, 100}, bounds), QRect(0, 0, 1920, 1080));
    EXPECT_EQ(snap::LoupeMonitor(space, {1920, 200}, bounds), QRect(1920, 200, 1280, 1024));
    // In the black beside the monitors: the nearest one.
    EXPECT_EQ(snap::LoupeMonitor(space, {2500, 50}, bounds), QRect(1920, 200, 1280, 1024));
    // With no monitors known, the bounds passed as the last argument are the answer.
    EXPECT_EQ(snap::LoupeMonitor(snap::TCaptureSpace(), {5, 5}, QRect(0, 0, 64, 64)),
              QRect(0, 0, 64, 64));
}

TEST(LoupeText, PositionSizeAndColour)
{
    EXPECT_EQ(snap::LoupePositionText({1234, 567}), QStringLiteral("x 1234  y 567"));
    EXPECT_EQ(snap::LoupePositionText({-1920, 0}), QStringLiteral("x -1920  y 0"));
    // The size the capture will have: Right and Bottom exclusive, an inverted band negative.
    EXPECT_EQ(snap::LoupeSizeText({100, 100, 300, 200}), QStringLiteral("200 x 100"));
    // An empty band still gets a size text, so a press without a move reads as 0 x 0 and not as a
    // missing line.
    EXPECT_EQ(snap::LoupeSizeText({7, 7, 7, 7}), QStringLiteral("0 x 0"));
    EXPECT_EQ(snap::LoupeSizeText({300, 200, 100, 150}), QStringLiteral("-200 x -50"));
    EXPECT_EQ(snap::LoupeColourText(qRgb(30, 144, 255)), QStringLiteral("#1E90FF  30 144 255"));
    // Each channel is padded to two hex digits but the decimal values are not: blue 10 gives 0A
    // and 10.
    EXPECT_EQ(snap::LoupeColourText(qRgb(0, 0, 10)), QStringLiteral("#00000A  0 0 10"));
    // Without a band there are two lines, position and colour. With one, the size goes between
    // them at index 1, where value(1) gives an empty string instead of failing if the list is too
    // short.
    EXPECT_EQ(snap::LoupeLines({1, 2}, std::nullopt, qRgb(1, 2, 3)),
              QStringList({QStringLiteral("x 1  y 2"), QStringLiteral("#010203  1 2 3")}));
    EXPECT_EQ(snap::LoupeLines({1, 2}, TRect{0, 0, 1, 2}, qRgb(1, 2, 3)).value(1),
              QStringLiteral("1 x 2"));
}

TEST(LoupePicture, SeesPastTheBandAtAnyOrigin)
{
    const QImage clean = Pattern(64, 48);
    // The same band is tried as dragged both ways, and then one column of two rows. In that last
    // one only (10, 10) has an even x + y, so a single pixel changes.
    for (const TRect& band : {TRect{3, 4, 40, 30}, TRect{40, 30, 3, 4}, TRect{10, 10, 11, 12}}) {
        QImage shown = clean;
        snap::InvertFocusRect(shown, band);
        // If the band had changed nothing, the comparisons below would pass without proving that
        // anything was undone.
        ASSERT_NE(shown, clean);
        // Patches at even and odd origins, so the checkerboard's phase counts.
        for (const QPoint origin : {QPoint(0, 0), QPoint(1, 0), QPoint(2, 3), QPoint(33, 25)}) {
            // The patch has its own coordinates from (0, 0), so the origin must be passed along to
            // find the band and its dots in it. The patch at (33, 25) doesn't meet the smallest
            // band at all and must come back unchanged.
            QImage patch = shown.copy(QRect(origin, QSize(15, 15)));
            snap::UninvertFocusRects(patch, origin, {band});
            EXPECT_EQ(patch.convertToFormat(QImage::Format_RGB32),
                      clean.copy(QRect(origin, QSize(15, 15))))
                << band.Left << "," << band.Top << " at " << origin.x() << "," << origin.y();
        }
    }
}

TEST(LoupePicture, CellsGridCentreAndOutside)
{
    for (const qreal dpr : {1.0, 2.0}) {
        // The format needs an alpha channel: the value 0 written below is fully transparent, which
        // marks a cell as off the picture, while opaque black is a real colour.
        QImage patch(snap::kLoupeCells, snap::kLoupeCells, QImage::Format_ARGB32);
        for (int y = 0; y < patch.height(); ++y)
            for (int x = 0; x < patch.width(); ++x)
                patch.setPixel(x, y, qRgb(x * 10, y * 10, 77));
        // The left column off the picture.
        for (int y = 0; y < patch.height(); ++y)
            patch.setPixel(0, y, 0u);
        const QImage out = snap::RenderLoupe(patch, {QStringLiteral("x 1  y 2")}, dpr);
        EXPECT_EQ(out.size(), snap::LoupeSize(dpr));
        // Cells are kLoupeZoom device pixels whatever the scale.
        const QPoint centre = snap::LoupeCentreCell();
        // The middle of 15 cells has index 7, hence 7 * 10 = 70 for red and green. One cell is 8
        // pixels wide, so 8 to the right is cell 8 with red 80.
        EXPECT_EQ(out.pixel(centre), qRgb(70, 70, 77)) << dpr;
        EXPECT_EQ(out.pixel(centre + QPoint(8, 0)), qRgb(80, 70, 77)) << dpr;
        // One pixel of border, column 0, row 7, and 4 more to land inside the cell: (5, 61), in
        // the column cleared above.
        EXPECT_EQ(out.pixel(1 + 4, 1 + 7 * 8 + 4), snap::kLoupeOutside) << dpr;
        // The centre cell's outline.
        EXPECT_EQ(out.pixel(centre - QPoint(4, 0)), qRgb(255, 255, 255)) << dpr;
        EXPECT_EQ(out.pixel(centre - QPoint(5, 0)), qRgb(0, 0, 0)) << dpr;
        // A grid line between two cells is darker than either.
        EXPECT_LT(qRed(out.pixel(1 + 8 * 3, 4)), 30) << dpr;
        // The text scales with the user interface; the cells do not.
        EXPECT_GE(out.width(), 15 * 8 + 2);
    }
    EXPECT_GT(snap::LoupeSize(2.0).height(), snap::LoupeSize(1.0).height());
}

namespace {

class LoupeOverlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The forms need a TScreen to exist, so it is set up before any test body builds one. Its
        // size comes from the fake, through a lambda that holds a pointer to this fixture.
        screen = std::make_unique<snap::TScreen>();
        fake.image = Pattern(640, 480);
        screen->SetSizeSource([this] { return fake.ScreenSize(); });
    }
    void TearDown() override
    {
        screen.reset();
        snaptest::Pump();
    }
    static void Mouse(QWidget& w, QEvent::Type type, Qt::MouseButton button, QPoint p,
                      Qt::MouseButtons held)
    {
        // sendEvent delivers before it returns, so a test can look at the form right after the
        // call. The held buttons are the state after the event, as Qt reports them.
        QMouseEvent e(type, QPointF(p), w.mapToGlobal(QPointF(p)), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &e);
    }
    static int Modal(snap::TOverlayForm& form, const std::function<void()>& during)
    {
        // ShowModal blocks, so the work is queued first and runs from inside its loop. The second
        // timer ends a form that would stay open, with -1, which no test expects. Both timers
        // belong to the form and vanish with it.
        QTimer::singleShot(0, &form, during);
        QTimer::singleShot(5000, &form, [&form] { form.done(-1); });
        return form.ShowModal();
    }
    static QString Description(QWidget* w)
    {
        // The loupe's text is read through its accessible description, which spares the tests from
        // recognising drawn letters. No interface gives an empty string, which fails the
        // comparisons.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        return a ? a->text(QAccessible::Description) : QString();
    }

    // Declared before the screen so that it is destroyed after it: the screen's size source reads
    // this object.
    snap::TFakeScreenReader fake;
    std::unique_ptr<snap::TScreen> screen;
};

} // namespace

TEST_F(LoupeOverlayTest, FollowsThePointerAndReadsTheFrozenScreen)
{
    for (const bool windowSystemHolds : {false, true}) {
        fake.holdsFrozenCopies = windowSystemHolds;
        snap::TForm2 form(fake);
        form.UseLoupe(true);
        // Taken before any drawing and detached by copy(), this is the reference for both the
        // colours and the final state of the overlay's copy.
        const QImage frozen = form.ScreenCopy().copy();
        // The screen changes under the overlay: the loupe still reads the frozen copy.
        fake.image.fill(Qt::red);
        QStringList seen;
        QRect placeAtCorner;
        const int result = Modal(form, [&] {
            auto* loupe = form.findChild<snap::TLoupe*>();
            // A fatal assertion leaves only this lambda. Without a loupe the form would then stay
            // up until the watchdog ends it with -1, and the mrOk check fails as well.
            ASSERT_NE(loupe, nullptr);
            Mouse(form, QEvent::MouseMove, Qt::NoButton, {200, 100}, Qt::NoButton);
            seen << Description(loupe);
            Mouse(form, QEvent::MouseButtonPress, Qt::LeftButton, {200, 100}, Qt::LeftButton);
            Mouse(form, QEvent::MouseMove, Qt::NoButton, {230, 140}, Qt::LeftButton);
            seen << Description(loupe);
            // Over the band's own corner: its inversion is not what the loupe reads.
            Mouse(form, QEvent::MouseMove, Qt::NoButton, {639, 479}, Qt::LeftButton);
            seen << Description(loupe);
            // Read before the release, because the release hides the loupe.
            placeAtCorner = loupe->Place();
            Mouse(form, QEvent::MouseButtonRelease, Qt::LeftButton, {639, 479}, Qt::NoButton);
            EXPECT_FALSE(loupe->isVisible());
        });
        EXPECT_EQ(result, snap::mrOk);
        // Builds the expected text with the helpers the LoupeText test checks, so only the reading
        // is at stake here. At (230, 140) after a press at (200, 100) it is "x 230  y 140", "30 x
        // 40" and "#E68C66  230 140 102", one per line.
        auto text = [&](QPoint p, const QString& size) {
            const QString colour = snap::LoupeColourText(frozen.pixel(p));
            return snap::LoupePositionText(p) + u'\n' +
                   (size.isEmpty() ? QString() : size + u'\n') + colour;
        };
        EXPECT_EQ(seen.value(0), text({200, 100}, QString())) << windowSystemHolds;
        EXPECT_EQ(seen.value(1), text({230, 140}, QStringLiteral("30 x 40"))) << windowSystemHolds;
        EXPECT_EQ(seen.value(2), text({639, 479}, QStringLiteral("439 x 379")))
            << windowSystemHolds;
        // Flipped up and left at the corner, on the screen.
        EXPECT_TRUE(QRect(0, 0, 640, 480).contains(placeAtCorner)) << windowSystemHolds;
        // right() is the last column inside, so below 639 means the loupe leaves the pointer's
        // column free.
        EXPECT_LT(placeAtCorner.right(), 639);
        // Never in the frozen copy the overlay shows and a capture of it would read.
        EXPECT_EQ(form.ScreenCopy().convertToFormat(QImage::Format_RGB32), frozen)
            << windowSystemHolds;
        // The next round's form freezes the screen when it is made and must find the pattern
        // again, not the red.
        fake.image = Pattern(640, 480);
    }
}

TEST_F(LoupeOverlayTest, OffByDefaultOnTheFormsAndThenNothingChanges)
{
    // With the loupe off no window is made and the overlay shows what it always showed.
    for (const bool on : {false, true}) {
        snap::TForm4 form(fake);
        form.UseLoupe(on);
        // Starts as true so that the round with the loupe off fails if the lambda never runs.
        bool made = true;
        QImage shown;
        Modal(form, [&] {
            Mouse(form, QEvent::MouseButtonPress, Qt::LeftButton, {50, 60}, Qt::LeftButton);
            Mouse(form, QEvent::MouseMove, Qt::NoButton, {70, 80}, Qt::LeftButton);
            made = form.findChild<snap::TLoupe*>() != nullptr;
            shown = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
            Mouse(form, QEvent::MouseButtonRelease, Qt::LeftButton, {70, 80}, Qt::NoButton);
        });
        EXPECT_EQ(made, on);
        // This only forbids mouse tracking when the loupe is off; with the loupe on it asks for
        // nothing.
        EXPECT_FALSE(form.hasMouseTracking() && !on);
        QImage expected = Pattern(640, 480);
        // The 32-pixel square at the last move, (70, 80) to (102, 112). The same picture is
        // expected in both rounds, so the loupe must not show up in the overlay's own grab.
        snap::InvertFocusRect(expected, TRect{70, 80, 102, 112});
        EXPECT_EQ(shown, expected) << on;
    }
}

TEST_F(LoupeOverlayTest, PickerAndIconShowItToo)
{
    snap::TForm3 picker(fake);
    picker.UseLoupe(true);
    QString said;
    Modal(picker, [&] {
        Mouse(picker, QEvent::MouseMove, Qt::NoButton, {0, 0}, Qt::NoButton);
        said = Description(picker.findChild<snap::TLoupe*>());
        Mouse(picker, QEvent::MouseButtonRelease, Qt::LeftButton, {0, 0}, Qt::NoButton);
    });
    // Two lines only, since nothing is being dragged. The pattern is black at (0, 0).
    EXPECT_EQ(said, QStringLiteral("x 0  y 0\n#000000  0 0 0"));

    snap::TForm4 icon(fake);
    icon.UseLoupe(true);
    QRect place;
    Modal(icon, [&] {
        Mouse(icon, QEvent::MouseButtonPress, Qt::LeftButton, {100, 100}, Qt::LeftButton);
        // With the gap of 24 from the placement test the loupe would begin at 124 and cover part
        // of the square, which reaches to 131. This overlay therefore has to keep it farther away.
        place = icon.findChild<snap::TLoupe*>()->Place();
        Mouse(icon, QEvent::MouseButtonRelease, Qt::LeftButton, {100, 100}, Qt::NoButton);
    });
    // Clear of the square the pointer shows.
    EXPECT_FALSE(place.intersects(QRect(100, 100, 32, 32)));
}
