// The capture overlays on an X server without a window manager: nobody places or raises them,
// so they must cover the screen and hold the pointer on their own.

#include "X11TestSupport.h"

#include "capture/capture2.h"
#include "capture/capture3.h"
#include "platform/x11/X11ScreenReader.h"
#include "platform/x11/X11WindowManager.h"
#include "toolkit/forms/Dialogs.h"
#include "toolkit/forms/Forms.h"

#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

using snap::TRect;
using x11test::TOtherClient;
using x11test::WaitUntil;

namespace {

// A refused grab is the sign that the overlay holds the pointer; the argument false asks for the
// pointer, not the keyboard.
bool OtherCanGrabPointer()
{
    return x11test::OtherCanGrab(false);
}

void Xdotool(const QStringList& arguments)
{
    // Starting from -1 makes a run that never sets an exit code fail the check as well.
    int code = -1;
    x11test::Run(QStringLiteral("xdotool"), arguments, &code);
    EXPECT_EQ(code, 0) << arguments.join(QLatin1Char(' ')).toStdString();
}

// Shows the form and runs during() inside its modal loop, once the window is exposed and another
// client can no longer grab the pointer. The wait uses EXPECT, so during() still runs after a
// failure; the 15 second timer closes a form that nothing else has ended.
int Modal(snap::TOverlayForm& form, const std::function<void()>& during)
{
    QTimer::singleShot(0, &form, [&form, during] {
        EXPECT_TRUE(WaitUntil([&] {
            return form.windowHandle() && form.windowHandle()->isExposed() &&
                   !OtherCanGrabPointer();
        })) << "the overlay never took the pointer";
        during();
    });
    QTimer::singleShot(15000, &form, [&form] { form.done(-1); });
    return form.ShowModal();
}

} // namespace

TEST(OverlayNoWindowManager, CoversTheScreenAboveOtherWindowsAndTakesTheDrag)
{
    ASSERT_FALSE(snap::TX11WindowManager().HasWindowManager())
        << "this test needs a server without a window manager";
    if (!x11test::HaveTool(QStringLiteral("xdotool")))
        GTEST_SKIP() << "xdotool is not installed";
    snap::TX11ScreenReader reader;
    snap::TScreen screen;
    screen.SetSizeSource([&] { return reader.ScreenSize(); });
    const QRect full(QPoint(0, 0), reader.ScreenSize());

    // Another program's window, already up where the drag will be.
    TOtherClient other;
    other.CreateWindow(0, QRect(50, 50, 400, 300), true);
    // The window has to be on the screen before the form is made, since its black area is expected
    // in the form's frozen copy.
    ASSERT_TRUE(
        WaitUntil([&] { return reader.Grab(QRect(60, 60, 1, 1)).pixel(0, 0) == qRgb(0, 0, 0); }));

    snap::TForm2 form(reader);
    const QImage frozen = form.ScreenCopy();
    QImage black(400, 300, QImage::Format_RGB32);
    black.fill(Qt::black);
    ASSERT_EQ(frozen.copy(50, 50, 400, 300), black) << "the other window is not in the copy";
    const int result = Modal(form, [&] {
        EXPECT_EQ(x11test::FrameGeometry(form.winId()), full);
        // This drag goes up and to the left. SelectionRect keeps the starting point in Left and
        // Top, so Left (120) is greater than Right (64) until the pointer moves back.
        Xdotool({QStringLiteral("mousemove"), QStringLiteral("120"), QStringLiteral("90"),
                 QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
                 QStringLiteral("64"), QStringLiteral("40")});
        EXPECT_TRUE(WaitUntil([&] { return form.SelectionRect == TRect{120, 90, 64, 40}; }));
        // Inverted while dragging: shown normalised, on top of the other window.
        QImage banded = frozen;
        // The corners are given in ascending order here, as the band is drawn that way although
        // SelectionRect is still reversed.
        snap::InvertFocusRect(banded, {64, 40, 120, 90});
        EXPECT_TRUE(WaitUntil([&] { return reader.Grab(full) == banded; }));
        // The button is still down, so this continues the same drag: the start stays at (120, 90)
        // and only Right and Bottom change.
        Xdotool({QStringLiteral("mousemove"), QStringLiteral("330"), QStringLiteral("260"),
                 QStringLiteral("mouseup"), QStringLiteral("1")});
    });
    EXPECT_EQ(result, snap::mrOk);
    EXPECT_EQ(form.SelectionRect, (TRect{120, 90, 330, 260}));
    // The pointer must be free before the next overlay opens, or Modal would take the leftover
    // grab for the new form's own.
    EXPECT_TRUE(WaitUntil(OtherCanGrabPointer)) << "the pointer is still held";

    snap::TForm3 picker(reader);
    EXPECT_EQ(Modal(picker,
                    [&] {
                        EXPECT_EQ(x11test::FrameGeometry(picker.winId()), full);
                        Xdotool({QStringLiteral("click"), QStringLiteral("3")});
                    }),
              snap::mrOk);
}
