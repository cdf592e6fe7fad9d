// The window picker's preview on a real X server under a window manager: with the overlay up
// over everything, the loupe's description names the window under the pointer by its title
// (_NET_WM_NAME, else WM_NAME) with its rectangle, and the frame around it is on the screen.

#include "X11TestSupport.h"

#include "capture/Loupe.h"
#include "capture/capture3.h"
#include "platform/x11/X11ScreenReader.h"
#include "platform/x11/X11WindowLocator.h"
#include "toolkit/forms/Dialogs.h"
#include "toolkit/forms/Forms.h"

#include <QAccessible>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

namespace {

// Takes the text after the last newline of the widget's accessible description, or all of it when
// there is no newline. A null widget, or one without an accessible interface, gives an empty
// string, so a comparison fails instead of crashing.
QString LastLine(QWidget* w)
{
    QAccessibleInterface* a = w ? QAccessible::queryAccessibleInterface(w) : nullptr;
    return a ? a->text(QAccessible::Description).split(u'\n').last() : QString();
}

// Asks for WM_STATE with a length of zero, so no data comes back, only the property's type. A
// window manager puts that property on a window it has taken over; a type of none means it is not
// there yet. A failed request gives a null reply and counts as not managed.
bool Managed(x11test::TOtherClient& other, xcb_window_t w)
{
    auto* r =
        xcb_get_property_reply(other.Connection(),
                               xcb_get_property(other.Connection(), 0, w, other.Atom("WM_STATE"),
                                                XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
                               nullptr);
    const bool managed = r && r->type != XCB_ATOM_NONE;
    // The caller owns an xcb reply and frees it; free accepts the null of a failed request.
    std::free(r);
    return managed;
}

} // namespace

TEST(PickPreviewOnScreen, NamesTheWindowUnderThePointerAndFramesIt)
{
    if (!x11test::HaveTool(QStringLiteral("xdotool")))
        GTEST_SKIP() << "xdotool is not installed";
    x11test::TOtherClient other;
    xcb_connection_t* c = other.Connection();
    const xcb_window_t modern = other.CreateWindow(0, QRect(100, 120, 300, 200), false);
    // The property's length is counted in bytes, not characters: eight for "Pick me " and three
    // for U+263A make 11.
    const QByteArray utf8 = QStringLiteral("Pick me \u263a").toUtf8();
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, modern, other.Atom("_NET_WM_NAME"),
                        other.Atom("UTF8_STRING"), 8, std::uint32_t(utf8.size()), utf8.data());
    const xcb_window_t legacy = other.CreateWindow(0, QRect(600, 400, 240, 160), false);
    const QByteArray latin = QByteArrayLiteral("Plain old name");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, legacy, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        std::uint32_t(latin.size()), latin.data());
    other.Sync();
    // The window manager may shift a window when it frames it, so the rectangles are read only
    // after both windows are managed, and the expectations use them instead of the numbers given
    // to CreateWindow.
    ASSERT_TRUE(
        x11test::WaitUntil([&] { return Managed(other, modern) && Managed(other, legacy); }));
    ASSERT_TRUE(x11test::CaughtUp());

    snap::TX11ScreenReader reader;
    snap::TScreen screen;
    screen.SetSizeSource([&] { return reader.ScreenSize(); });
    snap::TX11WindowLocator locator(false);
    const QRect modernRect = locator.GetWindowRect(modern);
    const QRect legacyRect = locator.GetWindowRect(legacy);
    ASSERT_FALSE(modernRect.isEmpty());
    ASSERT_FALSE(legacyRect.isEmpty());

    // The form is handed the locator's address; the locator is declared earlier and so is
    // destroyed after the form.
    snap::TForm3 form(reader, snap::TCaptureSpace(), &locator);
    form.UseLoupe(true);
    // A failed ASSERT inside the lambda leaves only the lambda, so this count is what shows that
    // all three cases ran.
    int checked = 0;
    // ShowModal blocks until the form is done, so the steps are queued first and run from its
    // event loop.
    QTimer::singleShot(0, &form, [&] {
        ASSERT_TRUE(x11test::WaitUntil(
            [&] { return form.windowHandle() && form.windowHandle()->isExposed(); }));
        const struct {
            QPoint At;
            QString Line;
            QRect Frame;
        } cases[] = {
            {modernRect.center(),
             QStringLiteral("Pick me \u263a  ") + snap::PickRectText(modernRect), modernRect},
            {legacyRect.center(),
             QStringLiteral("Plain old name  ") + snap::PickRectText(legacyRect), legacyRect},
            // On the frame's own edge: the frame is looked past like the overlay and the loupe.
            {modernRect.topLeft(),
             QStringLiteral("Pick me \u263a  ") + snap::PickRectText(modernRect), modernRect},
        };
        for (const auto& k : cases) {
            x11test::Run(QStringLiteral("xdotool"),
                         {QStringLiteral("mousemove"), QString::number(k.At.x()),
                          QString::number(k.At.y())});
            auto* loupe = form.findChild<snap::TLoupe*>();
            // The pointer's move reaches the form through the X server some time after xdotool
            // returns, hence the polling.
            EXPECT_TRUE(x11test::WaitUntil([&] { return LastLine(loupe) == k.Line; }))
                << LastLine(loupe).toStdString() << " at " << k.At.x() << "," << k.At.y();
            EXPECT_EQ(form.FramePlace(), k.Frame);
            // On the screen: a dark outer line and a light inner one.
            const QPoint corner = k.Frame.topLeft();
            // With a frame at 100,120 the pixel at 100,120 must be opaque black and the one at
            // 101,121 white. Painting reaches the screen later than FramePlace changes, so this
            // polls too.
            EXPECT_TRUE(x11test::WaitUntil([&] {
                return reader.Grab(QRect(corner, QSize(1, 1))).pixel(0, 0) == 0xff000000u &&
                       reader.Grab(QRect(corner + QPoint(1, 1), QSize(1, 1))).pixel(0, 0) ==
                           0xffffffffu;
            })) << k.At.x()
                << "," << k.At.y();
            ++checked;
        }
        form.done(snap::mrOk);
    });
    // If a step returns early or stalls, this ends the modal loop with -1, and the test fails on
    // the result instead of hanging.
    QTimer::singleShot(60000, &form, [&] { form.done(-1); });
    EXPECT_EQ(form.ShowModal(), snap::mrOk);
    EXPECT_EQ(checked, 3);
    xcb_destroy_window(c, modern);
    xcb_destroy_window(c, legacy);
    other.Sync();
}
