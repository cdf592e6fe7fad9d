// The capture overlays on a real X server with a window manager: they cover the screen above
// it, hold pointer and keyboard, and real pointer drags give the selection and the band.

#include "X11TestSupport.h"

#include "capture/capture2.h"
#include "capture/capture3.h"
#include "capture/capture4.h"
#include "platform/x11/X11ScreenReader.h"
#include "toolkit/forms/Dialogs.h"
#include "toolkit/forms/Forms.h"

#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using snap::TRect;
using x11test::TOtherClient;
using x11test::WaitUntil;

namespace {

// Each pixel's colour follows from its own coordinates, so a copy shifted by one pixel no longer
// matches. At (300, 10) red is 300 & 255 = 44, green is 10 and blue is (2100 + 130) & 255 = 182.
QImage Pattern(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x & 255, y & 255, (x * 7 + y * 13) & 255));
    return image;
}

// The band as it must look: the outline's pixels with an even x + y, inverted.
QImage WithBand(QImage image, const TRect& r)
{
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x) {
            const bool outline = x == r.Left || x == r.Right - 1 || y == r.Top || y == r.Bottom - 1;
            // The bounds check keeps setPixel away from coordinates outside the image when a
            // rectangle reaches past its edge.
            if (outline && !((x + y) & 1) && image.rect().contains(x, y))
                image.setPixel(x, y, image.pixel(x, y) ^ 0x00ffffffu);
        }
    return image;
}

using x11test::OtherCanGrab;

void Xdotool(const QStringList& arguments)
{
    int code = -1;
    x11test::Run(QStringLiteral("xdotool"), arguments, &code);
    EXPECT_EQ(code, 0) << arguments.join(QLatin1Char(' ')).toStdString();
}

class OverlayX11 : public ::testing::Test {
protected:
    // A skip or fatal failure here keeps the test body from running, but TearDown still runs. It
    // copes with that because resetting an empty unique_ptr does nothing.
    void SetUp() override
    {
        if (!x11test::HaveTool(QStringLiteral("xdotool")))
            GTEST_SKIP() << "xdotool is not installed";
        screen = std::make_unique<snap::TScreen>();
        // The lambda reads reader through this, so the fixture's reader must outlive screen.
        screen->SetSizeSource([this] { return reader.ScreenSize(); });
        // Something known on the screen to freeze.
        backdrop = std::make_unique<QLabel>(nullptr,
                                            Qt::BypassWindowManagerHint | Qt::FramelessWindowHint);
        backdrop->setPixmap(QPixmap::fromImage(Pattern(500, 400)));
        backdrop->setGeometry(40, 30, 500, 400);
        backdrop->show();
        // Showing the label only asks for it to appear. The tests freeze the screen soon
        // afterwards, so the wait lasts until the pattern's pixels can really be read back.
        ASSERT_TRUE(
            WaitUntil([&] { return reader.Grab(QRect(40, 30, 500, 400)) == Pattern(500, 400); }));
    }
    void TearDown() override
    {
        // Dropped explicitly, so that the wait below covers the removal of the window and the next
        // test starts without it.
        backdrop.reset();
        screen.reset();
        EXPECT_TRUE(x11test::CaughtUp()); // the backdrop gone from the screen
    }

    // Runs ShowModal; during() runs once the overlay is on the screen and holds the pointer.
    static int Modal(snap::TOverlayForm& form, const std::function<void()>& during)
    {
        // A zero timer runs only when events are processed, which puts this code inside ShowModal.
        // during is captured by value, form by reference; with form as the timer's context, the
        // call is dropped if the form is destroyed first.
        QTimer::singleShot(0, &form, [&form, during] {
            const bool up = WaitUntil([&] {
                return form.windowHandle() && form.windowHandle()->isExposed() &&
                       !OtherCanGrab(false);
            });
            // EXPECT and not ASSERT: during() still runs, so the input it sends can end the form
            // without waiting for the timeout.
            EXPECT_TRUE(up) << "the overlay never took the pointer";
            during();
        });
        // Last resort for a form that no input has ended: -1 is neither a selection nor a cancel,
        // so the caller's check of the result fails.
        QTimer::singleShot(15000, &form, [&form] { form.done(-1); });
        return form.ShowModal();
    }

    QRect Full() { return QRect(QPoint(0, 0), reader.ScreenSize()); }

    // Declared before screen, whose size source uses it: members are destroyed in reverse order,
    // so reader goes last.
    snap::TX11ScreenReader reader;
    std::unique_ptr<snap::TScreen> screen;
    std::unique_ptr<QLabel> backdrop;
};

} // namespace

TEST_F(OverlayX11, EachOverlayCoversTheScreenHoldsInputAndShowsTheFrozenCopy)
{
    // make is a factory and not a finished form, so each overlay is created in its own round,
    // after the backdrop is back on the screen. button is the mouse button whose click ends that
    // form with mrOk.
    struct Case {
        const char* name;
        const char* button;
        std::function<std::unique_ptr<snap::TOverlayForm>()> make;
    };
    const Case cases[] = {
        {"Form2", "1", [&] { return std::make_unique<snap::TForm2>(reader); }},
        {"Form3", "3", [&] { return std::make_unique<snap::TForm3>(reader); }},
        {"Form4", "2", [&] { return std::make_unique<snap::TForm4>(reader); }},
    };
    // Modal recognises the overlay by a refused pointer grab, so nobody else may hold the pointer
    // beforehand.
    ASSERT_TRUE(OtherCanGrab(false));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous round hid the backdrop; it has to be visible again before the next form
        // freezes the screen.
        backdrop->show();
        // Pattern's colours do not depend on the image size, so a 1 x 1 pattern supplies the
        // colour expected at the backdrop's top left corner, (40, 30).
        ASSERT_TRUE(WaitUntil([&] {
            return reader.Grab(QRect(40, 30, 1, 1)).pixel(0, 0) == Pattern(1, 1).pixel(0, 0);
        }));
        auto form = c.make();
        const QImage frozen = form->ScreenCopy();
        ASSERT_EQ(frozen.size(), QSize(1280, 1024));
        const int result = Modal(*form, [&] {
            const QString info =
                x11test::Run(QStringLiteral("xwininfo"),
                             {QStringLiteral("-id"), QString::number(form->winId())});
            EXPECT_TRUE(info.contains(QLatin1String("Override Redirect State: yes")));
            // Asked of the X server by window id, not of Qt, so this is the size and place the
            // window really has.
            EXPECT_EQ(x11test::FrameGeometry(form->winId()), QRect(0, 0, 1280, 1024));
            EXPECT_FALSE(x11test::IsManaged(form.get()));
            EXPECT_FALSE(OtherCanGrab(true)) << "the keyboard is not held";
            // What lies beneath changes; the overlay keeps showing the copy.
            backdrop->hide();
            // While the backdrop is still up, the screen would match the copy even without the
            // overlay covering it. The comparison counts only once the hiding has taken effect.
            ASSERT_TRUE(x11test::CaughtUp());
            EXPECT_TRUE(WaitUntil([&] { return reader.Grab(Full()) == frozen; }));
            // A click elsewhere reaches the overlay and ends it.
            Xdotool({QStringLiteral("mousemove"), QStringLiteral("900"), QStringLiteral("800"),
                     QStringLiteral("click"), QString::fromLatin1(c.button)});
        });
        EXPECT_EQ(result, snap::mrOk);
        // Both grabs must be gone before the next round, as each new overlay needs them for
        // itself.
        EXPECT_TRUE(WaitUntil([] { return OtherCanGrab(false) && OtherCanGrab(true); }))
            << "pointer or keyboard still held after closing";
    }
}

TEST_F(OverlayX11, RealDragGivesTheRectangleWithTheBandOnTheScreen)
{
    snap::TForm2 form(reader);
    const QImage frozen = form.ScreenCopy();
    const int result = Modal(form, [&] {
        // The stop at (220, 160) draws an intermediate band. The exact comparison below therefore
        // also shows that moving on restored its pixels.
        Xdotool({QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("100"),
                 QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
                 QStringLiteral("220"), QStringLiteral("160"), QStringLiteral("mousemove"),
                 QStringLiteral("300"), QStringLiteral("200")});
        EXPECT_TRUE(WaitUntil([&] { return form.SelectionRect == TRect{100, 100, 300, 200}; }));
        const QImage banded = WithBand(frozen, {100, 100, 300, 200});
        // SelectionRect can change before the repaint reaches the screen, so the pixels get a wait
        // of their own.
        EXPECT_TRUE(WaitUntil([&] { return reader.Grab(Full()) == banded; }))
            << "the screen does not show the frozen copy with exactly the band";
        // Saves a picture of the band for people to look at. It has to happen before the button is
        // released, while the overlay is still up; the exit code is not checked, so the test does
        // not depend on import.
        x11test::Run(QStringLiteral("import"),
                     {QStringLiteral("-window"), QStringLiteral("root"),
                      QStringLiteral(SNAP_BINARY_DIR "/overlay_band.png")});
        Xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    });
    EXPECT_EQ(result, snap::mrOk);
    EXPECT_EQ(form.SelectionRect, (TRect{100, 100, 300, 200}));
    EXPECT_FALSE(form.Dragging);
}

TEST_F(OverlayX11, RealDragMovesTheIconSquare)
{
    snap::TForm4 form(reader);
    const QImage frozen = form.ScreenCopy();
    const int result = Modal(form, [&] {
        // The last move decides the place: the square's top left corner is at the pointer and its
        // side is 32 pixels, so (410, 320) gives Right 442 and Bottom 352.
        Xdotool({QStringLiteral("mousemove"), QStringLiteral("200"), QStringLiteral("150"),
                 QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
                 QStringLiteral("300"), QStringLiteral("250"), QStringLiteral("mousemove"),
                 QStringLiteral("410"), QStringLiteral("320")});
        EXPECT_TRUE(WaitUntil([&] { return form.SelectionRect == TRect{410, 320, 442, 352}; }));
        EXPECT_TRUE(WaitUntil([&] {
            // A match also means that no trace of the square remains at the earlier stops (200,
            // 150) and (300, 250).
            return reader.Grab(Full()) == WithBand(frozen, {410, 320, 442, 352});
        }));
        Xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    });
    EXPECT_EQ(result, snap::mrOk);
    EXPECT_EQ(form.SelectionRect, (TRect{410, 320, 442, 352}));
}

namespace {

// Keys typed with the real keyboard, as the server has them (xdotool's names).
void Keys(const QStringList& keys)
{
    // The delay puts 20 milliseconds between keystrokes, so they arrive one after another and not
    // in a single burst.
    Xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("20")} +
            keys);
}

// Reads the real pointer position from xdotool's KEY=value lines. Other keys are ignored, and a
// coordinate missing from the output stays 0.
QPoint Pointer()
{
    const QString out = x11test::Run(
        QStringLiteral("xdotool"), {QStringLiteral("getmouselocation"), QStringLiteral("--shell")});
    QPoint p;
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        // mid(2) skips the two characters "X=", so "X=152" gives 152.
        if (line.startsWith(QLatin1String("X=")))
            p.setX(line.mid(2).toInt());
        else if (line.startsWith(QLatin1String("Y=")))
            p.setY(line.mid(2).toInt());
    }
    return p;
}

} // namespace

TEST_F(OverlayX11, EscapeFromTheKeyboardCancelsEachOverlayAndLetsGo)
{
    // Factories again: each form is made, cancelled and destroyed before the next one takes its
    // frozen copy.
    const std::function<std::unique_ptr<snap::TOverlayForm>()> makers[] = {
        [&] { return std::make_unique<snap::TForm2>(reader); },
        [&] { return std::make_unique<snap::TForm3>(reader); },
        [&] { return std::make_unique<snap::TForm4>(reader); },
    };
    for (const auto& make : makers) {
        auto form = make();
        SCOPED_TRACE(form->objectName().toStdString());
        EXPECT_EQ(Modal(*form, [] { Keys({QStringLiteral("Escape")}); }), snap::mrCancel);
        // Cancelling has to release the grabs just as a finished selection does.
        EXPECT_TRUE(WaitUntil([] { return OtherCanGrab(false) && OtherCanGrab(true); }))
            << "pointer or keyboard still held after Escape";
    }
}

TEST_F(OverlayX11, KeysAloneSelectTheRectangleTheyMadeOnTheScreensPixels)
{
    // Moved before the form opens, because the first space anchors the rectangle where the pointer
    // is.
    Xdotool({QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("100")});
    snap::TForm2 form(reader);
    const QImage frozen = form.ScreenCopy();
    // Shift moves by 10 pixels, a plain arrow by 1. Across: 100 + 5 * 10 + 2 = 152; down: 100 + 3
    // * 10 + 3 = 133. The closing Left and Right cancel each other out.
    const TRect made{100, 100, 152, 133};
    const int result = Modal(form, [&] {
        QStringList keys{QStringLiteral("space")};
        for (int i = 0; i < 5; ++i)
            keys << QStringLiteral("shift+Right");
        keys << QStringLiteral("Right") << QStringLiteral("Right");
        for (int i = 0; i < 3; ++i)
            keys << QStringLiteral("shift+Down");
        keys << QStringLiteral("Down") << QStringLiteral("Down") << QStringLiteral("Down")
             << QStringLiteral("Left") << QStringLiteral("Right");
        Keys(keys);
        EXPECT_TRUE(WaitUntil([&] { return form.SelectionRect == made; }));
        // The pointer stands on the exclusive corner, Right and Bottom, one pixel beyond the last
        // selected column and row.
        EXPECT_EQ(Pointer(), QPoint(152, 133)) << "the real pointer did not follow the keys";
        EXPECT_TRUE(WaitUntil([&] { return reader.Grab(Full()) == WithBand(frozen, made); }))
            << "the screen does not show the band the keys made";
        // Return finishes the selection here, as a second space would.
        Keys({QStringLiteral("Return")});
    });
    EXPECT_EQ(result, snap::mrOk);
    EXPECT_EQ(form.SelectionRect, made);
    EXPECT_FALSE(form.Dragging);
    // What the capture reads there: the pattern's own pixels, without the band.
    EXPECT_TRUE(WaitUntil([&] {
        // Width and height are 152 - 100 = 52 and 133 - 100 = 33. The area lies inside the
        // backdrop, and the wait gives it time to reappear once the overlay has closed.
        return reader.Grab(QRect(100, 100, 52, 33)) == frozen.copy(QRect(100, 100, 52, 33));
    }));
}

TEST_F(OverlayX11, OneSpacePlacesTheIconSquareOrPicksWhereTheKeysPutThePointer)
{
    Xdotool({QStringLiteral("mousemove"), QStringLiteral("200"), QStringLiteral("150")});
    snap::TForm4 icon(reader);
    EXPECT_EQ(
        Modal(
            icon,
            [] {
                // From (200, 150), shift+Left goes 10 to the left and Up goes 1 up, to (190, 149).
                // The square needs no second corner, so a single space ends the form.
                Keys({QStringLiteral("shift+Left"), QStringLiteral("Up"), QStringLiteral("space")});
            }),
        snap::mrOk);
    // The side of 32 pixels gives Right 190 + 32 = 222 and Bottom 149 + 32 = 181.
    EXPECT_EQ(icon.SelectionRect, (TRect{190, 149, 222, 181}));

    // The picker carries on from (190, 149), where the icon overlay's keys left the pointer;
    // nothing moves it in between.
    snap::TForm3 picker(reader);
    EXPECT_EQ(Modal(picker,
                    [] {
                        Keys({QStringLiteral("shift+Down"), QStringLiteral("Right"),
                              QStringLiteral("KP_Enter")});
                    }),
              snap::mrOk);
    // Shift+Down adds 10 to 149 and Right adds 1 to 190, so the pointer must end at (191, 159) and
    // stay there after the form has closed.
    EXPECT_EQ(Pointer(), QPoint(191, 159)) << "the window is found under the real pointer";
}
