// A window that draws its own frame under the window manager: it declares invisible shadow
// borders (_GTK_FRAME_EXTENTS) as GTK 3 does for a header bar under a compositing window manager.
// Capture Window takes what the user sees of it, borders left out, and a point in a border picks
// what lies beneath. (GTK itself declares none under openbox, which does not list the property
// as supported; so the window here is a plain one with the property set.)

#include "X11TestSupport.h"

#include "capture/IDlgUt.h"
#include "formats/graphics/Bitmap.h"
#include "platform/x11/X11ScreenReader.h"
#include "platform/x11/X11WindowLocator.h"
#include "toolkit/forms/Forms.h"

#include <gtest/gtest.h>

namespace {

constexpr std::uint32_t kShadow = 0x404040;
constexpr std::uint32_t kShown = 0x30a0e0;
// Left, right, top, bottom, as GTK lists them.
constexpr std::uint32_t kExtents[4] = {12, 14, 8, 16};

// A window of another program: a client of shadow colour, undecorated by the window manager
// (as a client-side decorated window asks), with a child of its own colour where it is seen.
class TDecoratingItself {
public:
    explicit TDecoratingItself(bool declare)
    {
        xcb_connection_t* c = other_.Connection();
        window_ = xcb_generate_id(c);
        const std::uint32_t values[] = {kShadow};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, other_.Root(), 200, 150, 320, 240, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL,
                          values);
        const std::uint32_t noDecorations[5] = {2, 0, 0, 0, 0};
        const xcb_atom_t motif = other_.Atom("_MOTIF_WM_HINTS");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, motif, motif, 32, 5, noDecorations);
        if (declare)
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_,
                                other_.Atom("_GTK_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 32, 4,
                                kExtents);
        const xcb_window_t seen = xcb_generate_id(c);
        const std::uint32_t colour[] = {kShown};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, seen, window_, std::int16_t(kExtents[0]),
                          std::int16_t(kExtents[2]), std::uint16_t(320 - kExtents[0] - kExtents[1]),
                          std::uint16_t(240 - kExtents[2] - kExtents[3]), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL,
                          colour);
        xcb_map_window(c, seen);
        xcb_map_window(c, window_);
        other_.Sync();
    }
    ~TDecoratingItself()
    {
        xcb_destroy_window(other_.Connection(), window_);
        other_.Sync();
    }
    TDecoratingItself(const TDecoratingItself&) = delete;
    TDecoratingItself& operator=(const TDecoratingItself&) = delete;

    xcb_window_t Window() const { return window_; }
    // The client on the screen, once the window manager has placed it.
    QRect Client()
    {
        xcb_connection_t* c = other_.Connection();
        auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window_), nullptr);
        auto* at = xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, window_, other_.Root(), 0, 0), nullptr);
        const QRect r = g && at ? QRect(at->dst_x, at->dst_y, g->width, g->height) : QRect();
        std::free(g);
        std::free(at);
        return r;
    }
    bool Managed()
    {
        auto* r = xcb_get_property_reply(other_.Connection(),
                                         xcb_get_property(other_.Connection(), 0, window_,
                                                          other_.Atom("WM_STATE"),
                                                          XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
                                         nullptr);
        const bool managed = r && r->type != XCB_ATOM_NONE;
        std::free(r);
        return managed;
    }

private:
    x11test::TOtherClient other_;
    xcb_window_t window_ = 0;
};

QRect Visible(const QRect& client)
{
    return client.adjusted(int(kExtents[0]), int(kExtents[2]), -int(kExtents[1]),
                           -int(kExtents[3]));
}

} // namespace

TEST(FrameExtents, TheWindowIsCapturedAsSeenAndItsShadowPicksWhatIsBeneath)
{
    snap::TScreen screen;
    snap::TX11ScreenReader reader;
    snap::TX11WindowLocator locator(false);
    TDecoratingItself window(true);
    ASSERT_TRUE(x11test::WaitUntil([&] { return window.Managed(); }));
    QRect client;
    ASSERT_TRUE(x11test::WaitUntil([&] {
        client = window.Client();
        const QImage shown = reader.Grab(Visible(client));
        return !client.isEmpty() && shown.pixel(0, 0) == (0xff000000u | kShown);
    }));
    const QRect visible = Visible(client);

    // Picked anywhere it is seen, from the frame the locator finds or the client itself.
    const std::uintptr_t picked = locator.WindowFromPoint(visible.topLeft());
    ASSERT_NE(picked, 0u);
    EXPECT_EQ(locator.GetWindowRect(picked), visible);
    EXPECT_EQ(locator.GetWindowRect(window.Window()), visible);

    // The capture holds only what is seen: no pixel of the shadow colour.
    const auto bitmap = snap::GrabWindow(reader, locator, picked);
    const QImage image = bitmap->Image().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(image.size(), visible.size());
    int wrong = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            wrong += image.pixel(x, y) != (0xff000000u | kShown);
    EXPECT_EQ(wrong, 0);

    // In the shadow, the window is not what the user points at.
    for (const QPoint p : {QPoint(client.left() + 3, client.center().y()),
                           QPoint(client.center().x(), client.bottom() - 3)})
        EXPECT_NE(locator.WindowFromPoint(p), picked) << p.x() << "," << p.y();
}

TEST(FrameExtents, WithoutTheDeclarationTheWindowIsTakenWhole)
{
    snap::TX11WindowLocator locator(false);
    TDecoratingItself window(false);
    ASSERT_TRUE(x11test::WaitUntil([&] { return window.Managed() && !window.Client().isEmpty(); }));
    const QRect client = window.Client();
    const std::uintptr_t picked = locator.WindowFromPoint(client.topLeft() + QPoint(3, 3));
    ASSERT_NE(picked, 0u);
    // The frame the window manager keeps around it, border included, holds the client.
    EXPECT_TRUE(locator.GetWindowRect(picked).contains(client));
}
