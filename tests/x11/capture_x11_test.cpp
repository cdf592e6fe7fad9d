// The four captures on a real X server under a window manager, driven by xdotool over another
// program's windows of known colours: pixel-exact results, and a square reaching past the edge.

#include "MainWindowX11Fixture.h"

#include "capture/IDlgUt.h"
#include "formats/graphics/Bitmap.h"
#include "platform/x11/X11Services.h"
#include "shell/Main.h"
#include "toolkit/forms/Dialogs.h"
#include "toolkit/forms/Forms.h"
#include "toolkit/forms/Image.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace snap;

namespace {

// Another program's windows: four solid blocks in a row, not managed by the window manager.
class TPattern {
public:
    // Plain RGB without alpha, as the X server takes a pixel on a true-colour screen; At adds the
    // opaque alpha for comparing with a QImage.
    static constexpr std::uint32_t kColours[4] = {0xff0000, 0x00ff00, 0x0000ff, 0xffff00};
    TPattern()
    {
        for (int i = 0; i < 4; ++i) {
            const xcb_window_t w = xcb_generate_id(c());
            // The values must stand in the order of their mask bits, back pixel before
            // override-redirect. The 1 sets override-redirect, which keeps the window manager from
            // moving or framing the block.
            const std::uint32_t values[] = {kColours[i], 1};
            // Block i starts at x = 100 + 100 * i, so block 2 covers columns 300 to 399. Together
            // the four fill 100 to 499 across and 100 to 299 down, the same bounds that At uses.
            xcb_create_window(c(), XCB_COPY_FROM_PARENT, w, other_.Root(),
                              static_cast<std::int16_t>(100 + 100 * i), 100, 100, 200, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                              XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
            xcb_map_window(c(), w);
            windows_[i] = w;
        }
        xcb_flush(c());
        other_.Sync();
    }
    xcb_window_t Window(int i) const { return windows_[i]; }
    // The colour the screen shows at x, y of the pattern (black elsewhere).
    static QRgb At(int x, int y)
    {
        if (y < 100 || y >= 300 || x < 100 || x >= 500)
            return qRgb(0, 0, 0);
        // The check above keeps the index within 0 to 3: x = 250 gives 150 / 100 = 1, green, and x
        // = 499 gives 3, yellow.
        return 0xff000000u | kColours[(x - 100) / 100];
    }
    x11test::TOtherClient& Other() { return other_; }

private:
    xcb_connection_t* c() const { return other_.Connection(); }
    // The blocks belong to this connection, and the X server removes them when it closes, so a
    // TPattern has to live until the capture is over.
    x11test::TOtherClient other_;
    xcb_window_t windows_[4] = {};
};

class CaptureX11 : public x11test::TMainWindowTest {
protected:
    // The file is flushed and closed when the QFile goes out of scope at the end of this method.
    void BeforeCreate() override
    {
        QFile ini(folder.path() + "/Snapholme.Ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Program Options]\nDelay Time=200\nFile Directory=/tmp\n");
    }
    // The skip returns before the base class sets anything up, and GoogleTest then leaves out the
    // test's body.
    void SetUp() override
    {
        if (!x11test::HaveTool("xdotool"))
            GTEST_SKIP() << "xdotool is not installed";
        TMainWindowTest::SetUp();
        ASSERT_TRUE(MoveFrame({600, 400})); // out of the pattern's way
    }
    static void Xdo(const QStringList& args) { x11test::Run("xdotool", args); }
    // Gives a null image when there is no image window or its graphic is not a TBitmap, which the
    // callers' size checks catch. RGB32 makes each pixel read back with alpha 0xff, as
    // TPattern::At returns it.
    QImage Captured() const
    {
        TMDIChild* c = snaptest::NewestImageWindow(*form);
        const auto* b = c ? dynamic_cast<const TBitmap*>(c->Image1->Picture().Graphic()) : nullptr;
        return b ? b->Image().convertToFormat(QImage::Format_RGB32) : QImage();
    }
    // The origin is the screen position of the image's pixel 0,0. A null image has no pixels and
    // so counts zero wrong ones; check the size before trusting the count.
    static int WrongPixels(const QImage& img, const QPoint& origin)
    {
        int wrong = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y) != TPattern::At(origin.x() + x, origin.y() + y))
                    ++wrong;
        return wrong;
    }
};

} // namespace

TEST_F(CaptureX11, AreaDraggedWithTheMouseIsCapturedPixelExact)
{
    TPattern pattern;
    ASSERT_TRUE(CaptureByHotKey("F8", [] {
        Xdo({"mousemove", "150", "120", "mousedown", "1"});
        Xdo({"mousemove", "250", "170"});
        Xdo({"mousemove", "350", "220"});
        ASSERT_TRUE(x11test::XEventsHandled()); // the overlay follows the hand to its end
        Xdo({"mouseup", "1"});
    }));
    const QImage img = Captured();
    // The drag's end point is left out: 350 - 150 = 200 columns and 220 - 120 = 100 rows. They
    // cross three blocks, 50 columns of red, 100 of green and 50 of blue, so a shift sideways by
    // one pixel shows up.
    ASSERT_EQ(img.size(), QSize(200, 100));
    EXPECT_EQ(WrongPixels(img, {150, 120}), 0);
    EXPECT_EQ(info->edWidth->text(), "200");
    EXPECT_TRUE(TMessageSeam::Shown().isEmpty());
}

TEST_F(CaptureX11, TheWindowUnderThePointerIsCapturedWithItsOwnRectangle)
{
    TPattern pattern;
    // The point 250,200 lies in the green block, whose own rectangle is 100 by 200 at 200,100.
    ASSERT_TRUE(CaptureByHotKey("F9", [] { Xdo({"mousemove", "250", "200", "click", "1"}); }));
    const QImage img = Captured();
    ASSERT_EQ(img.size(), QSize(100, 200));
    EXPECT_EQ(WrongPixels(img, {200, 100}), 0);
}

TEST_F(CaptureX11, IconSquareAndASquareReachingPastTheScreensEdge)
{
    TPattern pattern;
    // The pointer marks the square's top-left corner. Columns 390 to 421 take in 10 of blue and 22
    // of yellow, so the seam at 400 checks the position across.
    ASSERT_TRUE(CaptureByHotKey("F10", [] { Xdo({"mousemove", "390", "180", "click", "1"}); }));
    QImage img = Captured();
    ASSERT_EQ(img.size(), QSize(32, 32));
    EXPECT_EQ(WrongPixels(img, {390, 180}), 0);

    // A desktop of another colour than the black that pads the square past the edge.
    const std::uint32_t desktop = 0x8040c0;
    pattern.Other().SetRootColour(desktop);
    const int w = pattern.Other().ScreenSize().width();
    ASSERT_TRUE(CaptureByHotKey("F10", [w] {
        Xdo({"mousemove", QString::number(w - 10), "50", "click", "1"});
    }));
    img = Captured();
    // Set back before the assertions, since a failed ASSERT would leave the test with the desktop
    // still coloured, while TPattern::At counts on black around the blocks.
    pattern.Other().SetRootColour(0);
    ASSERT_EQ(img.size(), QSize(32, 32));
    int wrong = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            wrong += img.pixel(x, y) != (x < 10 ? 0xff000000u | desktop : qRgb(0, 0, 0));
    EXPECT_EQ(wrong, 0) << "10 columns of the desktop, then black past the screen's edge";
}

TEST_F(CaptureX11, DesktopCaptureFromTheHotKeyMatchesTheScreen)
{
    TPattern pattern;
    // A desktop capture needs no pointer steps, so there is no callback.
    ASSERT_TRUE(CaptureByHotKey("F7", nullptr));
    const QImage img = Captured();
    ASSERT_EQ(img.size(), QSize(Screen->Width(), Screen->Height()));
    // Only the top-left 600 by 400 is compared: it holds the whole pattern and a black margin, and
    // ends where SetUp asked the main window to stand.
    EXPECT_EQ(WrongPixels(img.copy(0, 0, 600, 400), {0, 0}), 0);
}

namespace {

using x11test::OuterFrame;

// How far a window's outer frame stands from the centre of the screen.
QPoint OffCentre(const QRect& frame, const QSize& screen)
{
    // Whole-number halves round: a frame 301 wide on a screen 1024 wide belongs at 723 / 2 = 361.
    // The tests therefore allow one pixel either way.
    return QPoint(frame.left() - (screen.width() - frame.width()) / 2,
                  frame.top() - (screen.height() - frame.height()) / 2);
}

} // namespace

TEST_F(CaptureX11, AfterAnAreaCaptureTheMainWindowsFrameStandsCentred)
{
    TPattern pattern;
    const QSize screen = pattern.Other().ScreenSize();
    ASSERT_TRUE(CaptureByHotKey("F8", [] {
        Xdo({"mousemove", "150", "120", "mousedown", "1"});
        Xdo({"mousemove", "250", "170"});
        ASSERT_TRUE(x11test::XEventsHandled());
        Xdo({"mouseup", "1"});
    }));
    // Centred again once the window manager has framed the window that came back.
    EXPECT_TRUE(x11test::WaitFor([&] { return Placed(*form); }, "the frame to stand centred"));
    const QRect frame = OuterFrame(form->winId());
    // A frame taller than the client area proves that there is a title bar or border; without one,
    // centring the client area alone would pass as well.
    ASSERT_GT(frame.height(), form->height()) << "no window-manager frame to centre";
    const QPoint off = OffCentre(frame, screen);
    EXPECT_LE(std::abs(off.x()), 1) << "frame at " << frame.x() << "," << frame.y();
    EXPECT_LE(std::abs(off.y()), 1) << "frame at " << frame.x() << "," << frame.y();
}

TEST_F(CaptureX11, ADialogCentredOnTheScreenCentresItsFrame)
{
    // The temporary client is needed for the screen's size only and is gone after this statement.
    const QSize screen = x11test::TOtherClient().ScreenSize();
    info->show();
    ASSERT_TRUE(x11test::WaitUntil([&] { return x11test::IsManaged(info.get()); }));
    // The dialog centres itself again once the window manager has framed it.
    x11test::WaitUntil([&] {
        const QPoint off = OffCentre(OuterFrame(info->winId()), screen);
        return std::abs(off.x()) <= 1 && std::abs(off.y()) <= 1;
    });
    // The wait's result is not checked. The frame is measured again here, so after a timeout the
    // expectations below fail with the position it really has.
    const QRect frame = OuterFrame(info->winId());
    ASSERT_GT(frame.height(), info->height()) << "no window-manager frame to centre";
    const QPoint off = OffCentre(frame, screen);
    EXPECT_LE(std::abs(off.x()), 1) << "frame at " << frame.x() << "," << frame.y();
    EXPECT_LE(std::abs(off.y()), 1) << "frame at " << frame.x() << "," << frame.y();
    info->hide();
}
