// Window behaviour on an X server without a window manager: stay-on-top through Qt's flag,
// the roller's fall-back shrink, the window under a point without frames.

#include "X11TestSupport.h"

#include "platform/x11/X11WindowLocator.h"
#include "platform/x11/X11WindowManager.h"
#include "toolkit/components/WinRoll.h"

#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

using snap::TX11WindowLocator;
using snap::TX11WindowManager;
using x11test::TOtherClient;

namespace {

// Checks stay-on-top, rolling up and window lookup where no window manager can help, so the
// results must come from Qt flags, direct resizing and the plain X window tree. The tests show
// their widgets through this helper, which waits until the native window exists and is exposed;
// before that, handles, flags and geometry on the server cannot be relied on.
void ShowExposed(QWidget& w)
{
    w.show();
    ASSERT_TRUE(
        x11test::WaitUntil([&] { return w.windowHandle() && w.windowHandle()->isExposed(); }));
}

} // namespace

TEST(NoWindowManager, StayOnTopUsesQtsFlagOnTheSameNativeWindow)
{
    TX11WindowManager wm;
    ASSERT_FALSE(wm.HasWindowManager()) << "this test needs a server without a window manager";
    QWidget w;
    w.resize(120, 80);
    ShowExposed(w);
    // Changing window flags in Qt can recreate or hide the native window. Keeping the id lets the
    // test prove that the same window stays, still visible.
    const WId id = w.winId();
    wm.SetStayOnTop(&w, true);
    EXPECT_TRUE(wm.IsStayOnTop(&w));
    EXPECT_TRUE(w.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    wm.SetStayOnTop(&w, false);
    EXPECT_FALSE(wm.IsStayOnTop(&w));
    EXPECT_EQ(w.winId(), id);
    EXPECT_TRUE(w.isVisible());
}

TEST(NoWindowManager, RollerShrinksToTheMenuBarAndRestores)
{
    auto wm = std::make_shared<TX11WindowManager>();
    QMainWindow main;
    main.menuBar()->addMenu(QStringLiteral("&Image"));
    auto* centre = new QLabel(QStringLiteral("centre"));
    centre->setMinimumSize(200, 150);
    main.setCentralWidget(centre);
    main.statusBar()->showMessage(QStringLiteral("status"));
    main.setGeometry(50, 60, 420, 320);
    snap::TWinRoller roller(&main, wm);
    QList<int> states;
    roller.OnRoller = [&](int s) { states << s; };
    ShowExposed(main);
    // Shading is a window manager's service, so the call reports failure here, and the roller has
    // to shrink the window itself.
    EXPECT_FALSE(wm->SetShaded(&main, true));

    const QRect before = main.geometry();
    // The label's minimum height of 150 would keep the window taller than its menu bar. Whatever
    // the roller changes to get past that, the window's own minimum must be back after unrolling.
    const QSize minimum = main.minimumSize();
    roller.Button()->click();
    EXPECT_TRUE(roller.Roller());
    ASSERT_TRUE(x11test::WaitUntil([&] { return main.height() == main.menuBar()->height(); }))
        << main.height() << " vs " << main.menuBar()->height();
    EXPECT_FALSE(centre->isVisible());
    EXPECT_FALSE(main.statusBar()->isVisible());
    EXPECT_TRUE(main.menuBar()->isVisible());
    EXPECT_EQ(main.width(), before.width());

    roller.Button()->click();
    EXPECT_FALSE(roller.Roller());
    ASSERT_TRUE(x11test::WaitUntil([&] { return main.geometry() == before; }))
        << main.geometry().height();
    EXPECT_TRUE(centre->isVisible());
    EXPECT_TRUE(main.statusBar()->isVisible());
    EXPECT_EQ(main.minimumSize(), minimum);
    // The callback gets 1 for rolled up and 0 for rolled down, once per click.
    EXPECT_EQ(states, (QList<int>{1, 0}));

    // Disabling while rolled up unrolls first and hides the button.
    roller.Toggle();
    roller.SetEnabled(false);
    EXPECT_FALSE(roller.Roller());
    EXPECT_TRUE(roller.Button()->isHidden());
    // Toggle adds the second 1 and disabling adds the last 0, so the forced unroll is reported
    // like a click.
    EXPECT_EQ(states, (QList<int>{1, 0, 1, 0}));
}

TEST(NoWindowManager, WindowUnderAPointIsTheWindowItself)
{
    TOtherClient other;
    const xcb_window_t top = other.CreateWindow(0, QRect(600, 100, 200, 150), false, 1);
    const xcb_window_t child = other.CreateWindow(top, QRect(10, 20, 30, 40), false, 3);
    QWidget mine;
    mine.setGeometry(100, 400, 200, 100);
    auto* label = new QLabel(QStringLiteral("x"), &mine);
    label->setGeometry(10, 10, 50, 20);
    ShowExposed(mine);
    // The other client's windows are created over its own connection; they must have reached the
    // server before the locator asks about them.
    other.Sync();

    TX11WindowLocator locator;
    struct TCase {
        const char* name;
        QPoint at;
        std::uintptr_t window; // 0: do not compare the handle
        QRect expected;
    };
    // Expected rectangles include the border on both sides. The top window has border 1, so
    // 200x150 becomes 202x152. The child starts inside that border, at 600 + 1 + 10 = 611 and 100
    // + 1 + 20 = 121, and its border of 3 makes 30x40 into 36x46. Our label sits at 100 + 10, 400
    // + 10.
    const TCase cases[] = {
        {"another program's window, border included", QPoint(600, 100), top,
         QRect(600, 100, 202, 152)},
        {"its child window", QPoint(611 + 3, 121 + 3), child, QRect(611, 121, 36, 46)},
        {"our window", QPoint(290, 490), 0, QRect(100, 400, 200, 100)},
        {"our child widget", QPoint(115, 415), 0, QRect(110, 410, 50, 20)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uintptr_t w = locator.WindowFromPoint(c.at);
        ASSERT_NE(w, 0u);
        if (c.window) {
            EXPECT_EQ(w, c.window);
        }
        EXPECT_EQ(locator.GetWindowRect(w), c.expected);
    }
}
