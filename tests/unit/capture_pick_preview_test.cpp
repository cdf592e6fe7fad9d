// The window picker's preview: the loupe's readout names what a release would take with its
// rectangle, and a frame outlines it; with the loupe off the picker is as it always was.

#include "capture/Loupe.h"
#include "capture/capture3.h"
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

namespace {

// Drives the window picker's overlay with synthetic mouse events inside its own modal loop, over a
// fake 640x480 screen and a fake window list. The fixture fills the fakes, and Modal runs a test's
// steps once the loop is up. Those steps send moves, read the loupe's accessible text and the
// frame widgets, and finish with a release. The locator logs its preview calls, so a test can also
// tell that none was made. Pattern supplies the screen picture, varied enough that a comparison
// shows up drawing on it.
QImage Pattern(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x & 255, y & 255, (x * 7 + y * 13) & 255));
    return image;
}

// Windows with titles; remembers what each preview was asked to look past.
class TTitledLocator : public snap::TFakeWindowLocator {
public:
    TPreview Preview(const QPoint& p, const QList<std::uintptr_t>& skip) override
    {
        skips << skip;
        TPreview preview = snap::TFakeWindowLocator::Preview(p, skip);
        // A window with no entry in titles gets an empty name, which is how window 2 comes to be
        // untitled.
        preview.Name = titles.value(preview.Window);
        return preview;
    }
    QMap<std::uintptr_t, QString> titles;
    // One inner list per Preview call, in call order.
    QList<QList<std::uintptr_t>> skips;
};

class PickPreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        screen = std::make_unique<snap::TScreen>();
        fake.image = Pattern(640, 480);
        screen->SetSizeSource([this] { return fake.ScreenSize(); });
        locator.windows = {{1, QRect(10, 20, 200, 100)},
                           {2, QRect(300, 200, 100, 50)},
                           {3, QRect(0, 400, 640, 80)}};
        locator.titles = {{1, QStringLiteral("Editor — notes.txt")},
                          {3, QStringLiteral("A very long title that goes on and on and on")}};
    }
    void TearDown() override
    {
        screen.reset();
        snaptest::Pump();
    }
    // sendEvent delivers before it returns, so a check on the next line already sees the result of
    // the move.
    static void Move(QWidget& w, QPoint p)
    {
        QMouseEvent e(QEvent::MouseMove, QPointF(p), w.mapToGlobal(QPointF(p)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &e);
    }
    static void Release(QWidget& w, QPoint p)
    {
        // The button that changed is the left one, but the set still held is empty, as Qt reports
        // a release.
        QMouseEvent e(QEvent::MouseButtonRelease, QPointF(p), w.mapToGlobal(QPointF(p)),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &e);
    }
    // The zero timer fires only once ShowModal is processing events, so the steps find the overlay
    // up. If they fail to end it, the second timer closes it after five seconds with -1, which the
    // caller can tell from mrOk. Both timers have the form as context and so die with it.
    static int Modal(snap::TOverlayForm& form, const std::function<void()>& during)
    {
        QTimer::singleShot(0, &form, during);
        QTimer::singleShot(5000, &form, [&form] { form.done(-1); });
        return form.ShowModal();
    }
    static QString LastLine(QWidget* loupe)
    {
        // The readout is read through its accessible description. A missing loupe or interface
        // gives an empty string, which fails the comparison instead of crashing.
        QAccessibleInterface* a = loupe ? QAccessible::queryAccessibleInterface(loupe) : nullptr;
        return a ? a->text(QAccessible::Description).split(u'\n').last() : QString();
    }
    static int VisibleEdges(QWidget& form)
    {
        int n = 0;
        for (QWidget* w : form.findChildren<QWidget*>(QStringLiteral("PickFrame")))
            n += w->isVisible();
        return n;
    }

    snap::TFakeScreenReader fake;
    std::unique_ptr<snap::TScreen> screen;
    TTitledLocator locator;
};

} // namespace

TEST_F(PickPreviewTest, ReadoutAndFrameFollowThePointer)
{
    struct TCase {
        QPoint At;
        QString Line; // the readout's last line
        QRect Frame;
    };
    // The pattern at 600,10 is red 600 & 255 = 88, green 10 and blue (4200 + 130) & 255 = 234.
    const QString colourAt0 = snap::LoupeColourText(Pattern(640, 480).pixel(600, 10));
    // The first two points lie in the same window, so line and frame must stay put while the
    // pointer moves. The long title keeps 39 characters plus the ellipsis, 40 in all.
    const TCase cases[] = {
        {{50, 50}, QStringLiteral("Editor — notes.txt  10,20 200x100"), QRect(10, 20, 200, 100)},
        {{60, 70}, QStringLiteral("Editor — notes.txt  10,20 200x100"), QRect(10, 20, 200, 100)},
        // Untitled: the rectangle alone.
        {{320, 210}, QStringLiteral("300,200 100x50"), QRect(300, 200, 100, 50)},
        // Nothing there: the readout as the other overlays have it, no frame.
        {{600, 10}, colourAt0, QRect()},
        // A long title is cut so the loupe stays small.
        {{5, 450},
         QStringLiteral("A very long title that goes on and on a\u2026  0,400 640x80"),
         QRect(0, 400, 640, 80)},
    };
    for (const bool windowSystemHolds : {false, true}) {
        fake.holdsFrozenCopies = windowSystemHolds;
        snap::TForm3 form(fake, snap::TCaptureSpace(), &locator);
        form.UseLoupe(true);
        // QImage equality also compares formats, so both sides are brought to RGB32.
        const QImage frozen = form.ScreenCopy().convertToFormat(QImage::Format_RGB32);
        locator.skips.clear();
        // Stays -1, and fails the check for 0, if the steps never run.
        int edgesAfterRelease = -1;
        std::uintptr_t overlay = 0;
        const int result = Modal(form, [&] {
            overlay = std::uintptr_t(form.winId());
            auto* loupe = form.findChild<snap::TLoupe*>();
            for (const TCase& c : cases) {
                Move(form, c.At);
                EXPECT_EQ(LastLine(loupe), c.Line) << c.At.x() << "," << c.At.y();
                EXPECT_EQ(form.FramePlace(), c.Frame) << c.At.x() << "," << c.At.y();
                EXPECT_EQ(VisibleEdges(form), c.Frame.isNull() ? 0 : 4);
            }
            // The last case leaves a frame up, so the count of 0 taken right after this shows that
            // the release itself removed it, before ShowModal returns.
            Release(form, {5, 450});
            edgesAfterRelease = VisibleEdges(form);
        });
        EXPECT_EQ(result, snap::mrOk);
        // Gone with the overlay, before the capture reads the live screen.
        EXPECT_EQ(edgesAfterRelease, 0);
        // The program's own windows are looked past: the overlay and the loupe at least.
        ASSERT_FALSE(locator.skips.isEmpty());
        EXPECT_TRUE(locator.skips.last().contains(overlay));
        EXPECT_GE(locator.skips.last().size(), 2);
        // The frozen copy the overlay shows is never drawn on.
        EXPECT_EQ(form.ScreenCopy().convertToFormat(QImage::Format_RGB32), frozen);
    }
}

TEST_F(PickPreviewTest, FrameEdgesOutlineTheRectangle)
{
    snap::TForm3 form(fake, snap::TCaptureSpace(), &locator);
    form.UseLoupe(true);
    QList<QRect> edges;
    QPoint topLeft;
    Modal(form, [&] {
        Move(form, {320, 210});
        topLeft = form.mapToGlobal(QPoint(0, 0));
        // A window's geometry is in screen coordinates; subtracting the overlay's corner gives the
        // overlay coordinates of the expected rectangle.
        for (QWidget* w : form.findChildren<QWidget*>(QStringLiteral("PickFrame")))
            edges << w->geometry().translated(-topLeft);
        Release(form, {320, 210});
    });
    ASSERT_EQ(edges.size(), 4);
    // Two device pixels thick, together exactly the rectangle's outline.
    QRegion outline;
    for (const QRect& e : edges) {
        EXPECT_EQ(std::min(e.width(), e.height()), 2);
        // Tested before the edge is added, since a union would hide an overlap at the corners.
        EXPECT_FALSE(outline.intersects(e));
        outline += e;
    }
    // The inner rectangle is inset by 2 on every side, so 100x50 less 96x46 leaves a ring of 584
    // pixels.
    EXPECT_EQ(outline, QRegion(QRect(300, 200, 100, 50)) - QRegion(QRect(302, 202, 96, 46)));
}

TEST_F(PickPreviewTest, LoupeOffAsBefore)
{
    // The locator is passed but UseLoupe is not called, so the empty skips list shows that no
    // preview was requested.
    snap::TForm3 form(fake, snap::TCaptureSpace(), &locator);
    QImage shown;
    int frames = -1;
    Modal(form, [&] {
        Move(form, {50, 50});
        // Counts hidden frame widgets too, so 0 means none was even created, although 50,50 lies
        // in window 1.
        frames = int(form.findChildren<QWidget*>(QStringLiteral("PickFrame")).size());
        shown = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
        Release(form, {50, 50});
    });
    EXPECT_EQ(frames, 0);
    EXPECT_TRUE(locator.skips.isEmpty());
    EXPECT_EQ(form.FramePlace(), QRect());
    EXPECT_EQ(shown, Pattern(640, 480));
}
