// Window manager behaviour under openbox: the window under a point with frames, stay-on-top,
// shading by the program and by a pager, and the roll-up component over it.

#include "X11TestSupport.h"

#include "platform/x11/X11WindowLocator.h"
#include "platform/x11/X11WindowManager.h"
#include "toolkit/components/WinRoll.h"

#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

using snap::TX11WindowLocator;
using snap::TX11WindowManager;
using x11test::TOtherClient;

namespace {

// The window manager's frame of a client: its rectangle grown by _NET_FRAME_EXTENTS.
QRect FrameOf(TOtherClient& c, xcb_window_t client)
{
    auto* r = xcb_get_property_reply(c.Connection(),
                                     xcb_get_property(c.Connection(), 0, client,
                                                      c.Atom("_NET_FRAME_EXTENTS"),
                                                      XCB_ATOM_CARDINAL, 0, 4),
                                     nullptr);
    QRect frame;
    if (r && r->format == 32 && xcb_get_property_value_length(r) == 16) {
        const auto* e = static_cast<const std::uint32_t*>(xcb_get_property_value(r));
        const QRect inner = x11test::FrameGeometry(client); // the client itself
        frame = inner.adjusted(-int(e[0]), -int(e[2]), int(e[1]), int(e[3]));
    }
    std::free(r);
    return frame;
}

bool Managed(TOtherClient& c, xcb_window_t w)
{
    return !FrameOf(c, w).isNull();
}

void ShowManaged(QWidget& w)
{
    w.show();
    ASSERT_TRUE(x11test::WaitUntil([&] { return x11test::IsManaged(&w) && w.isVisible(); }));
    ASSERT_TRUE(x11test::CaughtUp()); // framed, and Qt has heard of it
}

} // namespace

TEST(WindowManager, IsSeenAndOffersShading)
{
    TX11WindowManager wm;
    EXPECT_TRUE(wm.HasWindowManager());
    EXPECT_TRUE(wm.CanShade());
}

TEST(WindowLocator, FramesForTopLevelsOwnRectanglesForChildrenWidgetsForOurOwnWindows)
{
    TOtherClient other;
    // Another program's managed window with a child window (border 2) inside it.
    const xcb_window_t client = other.CreateWindow(0, QRect(400, 200, 300, 200), false);
    const xcb_window_t child = other.CreateWindow(client, QRect(20, 30, 60, 40), false, 2);
    // Our own window with a child widget.
    QWidget mine;
    mine.setGeometry(100, 500, 240, 160);
    auto* label = new QLabel(QStringLiteral("child"), &mine);
    label->setGeometry(30, 40, 80, 20);
    label->setAutoFillBackground(true);
    ShowManaged(mine);
    ASSERT_TRUE(x11test::WaitUntil([&] { return Managed(other, client); }));

    TX11WindowLocator locator;
    const QRect otherFrame = FrameOf(other, client);
    const QRect mineFrame = FrameOf(other, static_cast<xcb_window_t>(mine.winId()));
    const QRect clientRect = x11test::FrameGeometry(client);
    const QRect childRect = x11test::FrameGeometry(child);
    ASSERT_EQ(childRect.size(), QSize(64, 44)); // border included
    const QPoint labelAt = mine.mapToGlobal(QPoint(0, 0)) + QPoint(30, 40);

    struct TCase {
        const char* name;
        QPoint at;
        QRect expected;
    };
    const TCase cases[] = {
        {"title bar of another program", otherFrame.topLeft() + QPoint(50, 5), otherFrame},
        {"client area of another program", clientRect.bottomRight() - QPoint(5, 5), otherFrame},
        {"child window, inside", childRect.center(), childRect},
        {"child window, on its border", childRect.topLeft(), childRect},
        {"our window, off the widgets", mineFrame.bottomRight() - QPoint(8, 8), mineFrame},
        {"our window's title bar", mineFrame.topLeft() + QPoint(60, 4), mineFrame},
        {"our child widget", labelAt + QPoint(3, 3), QRect(labelAt, QSize(80, 20))},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uintptr_t w = locator.WindowFromPoint(c.at);
        ASSERT_NE(w, 0u);
        EXPECT_EQ(locator.GetWindowRect(w), c.expected);
    }
    EXPECT_EQ(locator.WindowFromPoint(childRect.center()), child);
    EXPECT_NE(locator.WindowFromPoint(labelAt + QPoint(1, 1)) & TX11WindowLocator::WidgetTag, 0u);
    // A client's own id stands for its frame too.
    EXPECT_EQ(locator.GetWindowRect(client), otherFrame);

    // A window stacked above ours wins where it covers it (top-most first).
    const QRect cover(labelAt, QSize(40, 10));
    const xcb_window_t above = other.CreateWindow(0, cover, true);
    other.Sync();
    EXPECT_EQ(locator.WindowFromPoint(labelAt + QPoint(2, 2)), above);
    EXPECT_EQ(locator.GetWindowRect(above), cover);

    // Nothing but the desktop itself: no window.
    EXPECT_EQ(locator.WindowFromPoint(QPoint(1279, 1023)), 0u);
    // Gone widgets and windows give empty rectangles, not crashes.
    const std::uintptr_t labelHandle = locator.WindowFromPoint(labelAt + QPoint(30, 15));
    delete label;
    EXPECT_TRUE(locator.GetWindowRect(labelHandle).isNull());
    EXPECT_TRUE(locator.GetWindowRect(0x1fffffff).isNull());
}

TEST(WindowLocator, CursorPosFollowsThePointer)
{
    x11test::Run(QStringLiteral("xdotool"), {"mousemove", "123", "234"});
    TX11WindowLocator locator;
    EXPECT_EQ(locator.CursorPos(), QPoint(123, 234));
}

TEST(WindowManager, StayOnTopSetsAndClearsAboveWithoutRecreatingTheWindow)
{
    TOtherClient other;
    TX11WindowManager wm;
    QWidget w;
    w.resize(200, 100);
    ShowManaged(w);
    const auto id = static_cast<xcb_window_t>(w.winId());

    wm.SetStayOnTop(&w, true);
    EXPECT_TRUE(x11test::WaitUntil([&] { return other.HasState(id, "_NET_WM_STATE_ABOVE"); }));
    EXPECT_TRUE(wm.IsStayOnTop(&w));
    wm.SetStayOnTop(&w, false);
    EXPECT_TRUE(x11test::WaitUntil([&] { return !other.HasState(id, "_NET_WM_STATE_ABOVE"); }));
    EXPECT_FALSE(wm.IsStayOnTop(&w));
    EXPECT_EQ(static_cast<xcb_window_t>(w.winId()), id);

    // Set before the window is shown: the window manager finds it when it maps the window.
    QWidget later;
    later.resize(100, 100);
    wm.SetStayOnTop(&later, true);
    ShowManaged(later);
    EXPECT_TRUE(x11test::WaitUntil([&] {
        return other.HasState(static_cast<xcb_window_t>(later.winId()), "_NET_WM_STATE_ABOVE");
    }));
}

TEST(WindowManager, ShadingByAPagerReachesTheRollerAndTheButtonRollsWithoutShading)
{
    TOtherClient other;
    auto wm = std::make_shared<TX11WindowManager>();
    QMainWindow main;
    main.menuBar()->addMenu(QStringLiteral("&File"));
    main.setCentralWidget(new QLabel(QStringLiteral("centre")));
    main.resize(400, 300);
    snap::TWinRoller roller(&main, wm);
    QList<int> states;
    roller.OnRoller = [&](int s) { states << s; };
    ShowManaged(main);
    const auto id = static_cast<xcb_window_t>(main.winId());

    // The user shades through the window manager (as a pager would ask it), before the
    // button was ever used.
    QList<bool> notices;
    QObject::connect(wm.get(), &TX11WindowManager::ShadeChanged,
                     [&](QWidget* w, bool on) { notices << (w == &main && on); });
    other.SendState(id, 2, "_NET_WM_STATE_SHADED");
    ASSERT_TRUE(x11test::WaitUntil([&] { return roller.Roller(); }));
    EXPECT_EQ(notices, QList<bool>{true});
    other.SendState(id, 2, "_NET_WM_STATE_SHADED");
    ASSERT_TRUE(x11test::WaitUntil([&] { return !roller.Roller(); }));
    EXPECT_EQ(states, (QList<int>{1, 0}));
    EXPECT_FALSE(wm->IsShaded(&main));

    QToolButton* button = roller.Button();
    ASSERT_EQ(main.menuBar()->cornerWidget(Qt::TopRightCorner), button);
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Roll up"));

    // The button rolls up to the program's own strip, which keeps the button in sight: the
    // window manager does not shade the window.
    button->click();
    EXPECT_TRUE(roller.Roller());
    EXPECT_TRUE(x11test::WaitUntil([&] { return main.height() == main.menuBar()->height(); }));
    EXPECT_FALSE(other.HasState(id, "_NET_WM_STATE_SHADED"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Roll down"));
    ASSERT_TRUE(x11test::CaughtUp()); // no notice of the window manager's comes in between
    button->click();
    EXPECT_FALSE(roller.Roller());
    EXPECT_TRUE(x11test::WaitUntil([&] { return main.height() == 300; })) << main.height();
    ASSERT_TRUE(x11test::CaughtUp());
    EXPECT_EQ(states, (QList<int>{1, 0, 1, 0}));
}

TEST(WindowManager, WindowThatCannotBeShadedIsRefused)
{
    TX11WindowManager wm;
    QWidget hidden;
    EXPECT_FALSE(wm.SetShaded(&hidden, true)); // not on screen
    QWidget bare(nullptr, Qt::FramelessWindowHint);
    bare.resize(100, 100);
    ShowManaged(bare);
    // Openbox does not shade a window without decorations and says so in its allowed actions.
    EXPECT_FALSE(wm.SetShaded(&bare, true));
}
