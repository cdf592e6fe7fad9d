#pragma once

// Toolbars dragged with the real pointer (xdotool): out to float, back onto a dock area, a
// double click on the handle, and the places kept across a restart. Included by the run with a
// window manager and the run without one.

#include "X11TestSupport.h"

#include "support/ImageWindows.h"
#include "support/Wait.h"

#include "capture/IDlgUt.h"
#include "formats/graphics/Bitmap.h"
#include "platform/x11/X11Services.h"
#include "shell/Main.h"
#include "toolkit/forms/Dialogs.h"
#include "toolkit/forms/Forms.h"
#include "toolkit/forms/Image.h"
#include "toolkit/toolbars/Registry.h"
#include "toolkit/toolbars/XToolBar.h"

#include <QGuiApplication>
#include <QMdiArea>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

namespace toolbartest {

using namespace snap;

class ToolBarDrag : public ::testing::Test {
public:
    void SetUp() override
    {
        if (!x11test::HaveTool(QStringLiteral("xdotool")))
            GTEST_SKIP() << "xdotool is not installed";
        app = std::make_unique<TApplication>();
        screen = std::make_unique<TScreen>();
        app->Title = "Snapholme";
        app->SetExeName(folder.path() + "/snapholme32");
        TRegistry::SetFileName(folder.path() + "/Registry.ini");
        TMessageSeam::Install();
        info = std::make_unique<snap::TInfoDlg>();
        Create();
    }
    void TearDown() override
    {
        form.reset();
        info.reset();
        TMessageSeam::Remove();
        TRegistry::SetFileName(QString());
        screen.reset();
        app.reset();
    }
    void Create()
    {
        // The start-up wait behind the splash passes at once; later waits are real.
        app->SetClock(std::make_unique<snaptest::TInstantClock>());
        form = std::make_unique<TMainForm>(MakeX11Services());
        app->SetClock(nullptr);
        TMainDialogs dialogs;
        dialogs.InfoDlg = info.get();
        form->HandOver(dialogs);
        form->show();
        ASSERT_TRUE(x11test::WaitFor([&] { return x11test::OnScreen(*form, managed); },
                                     "the main window on the screen"));
        form->activateWindow();
        ASSERT_TRUE(x11test::WaitFor([&] { return form->isActiveWindow(); },
                                     "the main window to be active"));
        ASSERT_TRUE(x11test::WaitFor([&] { return x11test::Centred(*form, managed); },
                                     "the main window to stand centred"));
        // The toolbars' places, floating ones too, as the window manager has them.
        ASSERT_TRUE(x11test::CaughtUp());
    }
    void Restart()
    {
        form.reset();
        ASSERT_TRUE(x11test::CaughtUp()); // the old windows gone from the screen
        Create();
    }

    // One step of the hand: Qt (and the window manager) have seen it before the next.
    static void Xdo(const QStringList& args)
    {
        x11test::Run(QStringLiteral("xdotool"), args);
        ASSERT_TRUE(x11test::CaughtUp());
    }
    static void MoveTo(QPoint p)
    {
        Xdo({"mousemove", QString::number(p.x()), QString::number(p.y())});
    }
    // Presses at from, moves to to in small steps as a hand would, and releases there.
    static void Drag(QPoint from, QPoint to)
    {
        MoveTo(from);
        Xdo({"mousedown", "1"});
        const int steps = 20;
        for (int i = 1; i <= steps; ++i)
            MoveTo(from + (to - from) * i / steps);
        Xdo({"mouseup", "1"});
    }
    static QPoint HandleOf(TXToolBar* bar)
    {
        const QPoint local = bar->orientation() == Qt::Horizontal ? QPoint(3, bar->height() / 2)
                                                                  : QPoint(bar->width() / 2, 3);
        return bar->mapToGlobal(local);
    }

    QTemporaryDir folder;
    std::unique_ptr<TApplication> app;
    std::unique_ptr<TScreen> screen;
    std::unique_ptr<snap::TInfoDlg> info;
    std::unique_ptr<TMainForm> form;
    const bool managed = x11test::HasWindowManager();
};

inline void DragOutAndBackToTheLeft(ToolBarDrag& t, TMainForm& form)
{
    TXToolBar* bar = form.ToolBar(TMainToolBar::XToolBar3);
    const QRect window = form.frameGeometry();
    const QPoint outside(window.right() + 60, window.bottom() - 40);
    t.Drag(ToolBarDrag::HandleOf(bar), outside);
    ASSERT_TRUE(x11test::WaitUntil([&] { return bar->isFloating(); }));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(bar->Docked());
    EXPECT_EQ(bar->toolTip(), "");
    EXPECT_EQ(bar->orientation(), Qt::Horizontal);
    // It stays where it was let go.
    EXPECT_LT((bar->geometry().topLeft() - outside).manhattanLength(), 40)
        << bar->geometry().x() << "," << bar->geometry().y();
    const QRect floating = bar->geometry();
    ASSERT_TRUE(x11test::CaughtUp());
    EXPECT_EQ(bar->geometry(), floating);

    const QRect client(form.centralWidget()->mapToGlobal(QPoint(0, 0)),
                       form.centralWidget()->size());
    t.Drag(ToolBarDrag::HandleOf(bar), QPoint(client.left() + 6, client.center().y()));
    ASSERT_TRUE(x11test::WaitUntil([&] { return !bar->isFloating(); }));
    EXPECT_EQ(bar->DockedTo(), form.Dock(Qt::LeftToolBarArea));
    EXPECT_EQ(bar->orientation(), Qt::Vertical);
    EXPECT_EQ(bar->toolTip(), "Double click or drag to undock");
    EXPECT_GT(bar->height(), bar->width());
}

inline void DoubleClickFloatsAndRestartKeepsThePlaces(ToolBarDrag& t)
{
    TXToolBar* bar = t.form->ToolBar(TMainToolBar::XToolBar5);
    const QPoint handle = ToolBarDrag::HandleOf(bar);
    ToolBarDrag::MoveTo(handle);
    ToolBarDrag::Xdo({"click", "--repeat", "2", "--delay", "80", "1"});
    ASSERT_TRUE(x11test::WaitUntil([&] { return bar->isFloating(); }));
    // The window manager may take a moment to place the new floating window under load.
    const QPoint under = handle - QPoint(3, bar->height() / 2);
    x11test::WaitUntil([&] { return (bar->geometry().topLeft() - under).manhattanLength() < 40; },
                       3000);
    ASSERT_TRUE(x11test::CaughtUp());
    EXPECT_EQ(bar->toolTip(), "");
    const QRect frame = bar->geometry();
    EXPECT_LT((frame.topLeft() - (handle - QPoint(3, bar->height() / 2))).manhattanLength(), 40)
        << frame.x() << "," << frame.y() << " " << handle.x() << "," << handle.y();

    t.form->ToolBar(TMainToolBar::XToolBar2)->DockAt(t.form->Dock(Qt::LeftToolBarArea), 0, 0);
    t.Restart();
    TXToolBar* again = t.form->ToolBar(TMainToolBar::XToolBar5);
    ASSERT_TRUE(x11test::WaitUntil([&] { return again->isFloating() && again->isVisible(); }));
    EXPECT_TRUE(x11test::WaitFor(
        [&] {
            return again->geometry() == frame &&
                   x11test::FrameGeometry(again->winId()).topLeft() == frame.topLeft();
        },
        "the floating bar back where it stood"));
    EXPECT_EQ(again->geometry(), frame);
    // What the X server shows, not only what Qt believes.
    const QRect shown = x11test::FrameGeometry(again->winId());
    EXPECT_EQ(shown.topLeft(), frame.topLeft());
    EXPECT_EQ(shown.size(), frame.size());
    EXPECT_EQ(t.form->ToolBar(TMainToolBar::XToolBar2)->DockedTo(),
              t.form->Dock(Qt::LeftToolBarArea));

    // Dragged after the restart, it still floats and docks.
    const QRect client(t.form->centralWidget()->mapToGlobal(QPoint(0, 0)),
                       t.form->centralWidget()->size());
    const QPoint target(client.center().x(), client.bottom() - 4);
    t.Drag(ToolBarDrag::HandleOf(again), target);
    ASSERT_TRUE(x11test::WaitUntil([&] { return !again->isFloating(); }))
        << again->geometry().x() << "," << again->geometry().y() << " to " << target.x() << ","
        << target.y();
    EXPECT_EQ(again->DockedTo(), t.form->Dock(Qt::BottomToolBarArea));
}

// A double click on the bar's handle floats it; true once it floats, shown.
inline ::testing::AssertionResult FloatByDoubleClick(TXToolBar* bar)
{
    ToolBarDrag::MoveTo(ToolBarDrag::HandleOf(bar));
    ToolBarDrag::Xdo({"click", "--repeat", "2", "--delay", "80", "1"});
    const bool managed = x11test::HasWindowManager();
    if (::testing::AssertionResult shown =
            x11test::WaitFor([&] { return bar->isFloating() && x11test::OnScreen(*bar, managed); },
                             "the bar to float on the screen");
        !shown)
        return shown;
    return x11test::CaughtUp();
}

// Floated, a bar is a small tool window titled with its caption, which shows on the screen and
// moves the bar when dragged; a double click on it docks the bar again.
inline void AFloatingBarShowsItsCaptionAndMovesByIt(ToolBarDrag& t)
{
    TXToolBar* bar = t.form->ToolBar(TMainToolBar::XToolBar3);
    ASSERT_TRUE(FloatByDoubleClick(bar));
    EXPECT_EQ(x11test::Run("xdotool", {"getwindowname", QString::number(bar->winId())}).trimmed(),
              "Capture");
    EXPECT_TRUE(x11test::Run("xprop", {"-id", QString::number(bar->winId()), "_NET_WM_WINDOW_TYPE"})
                    .contains("_NET_WM_WINDOW_TYPE_UTILITY"));

    // What the screen shows: a strip in the caption colour with the caption's letters on it.
    const QRect caption(bar->mapToGlobal(QPoint(0, 0)), bar->CaptionRect().size());
    ASSERT_GE(caption.height(), 10);
    const QRgb strip = bar->palette().color(QPalette::Active, QPalette::Highlight).rgb();
    const QRgb letters = bar->palette().color(QPalette::Active, QPalette::HighlightedText).rgb();
    QImage shot;
    int stripPixels = 0;
    int letterPixels = 0;
    auto drawn = [&] {
        shot = QGuiApplication::primaryScreen()
                   ->grabWindow(0, caption.x(), caption.y(), caption.width(), caption.height())
                   .toImage()
                   .convertToFormat(QImage::Format_RGB32);
        stripPixels = 0;
        letterPixels = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                stripPixels += shot.pixel(x, y) == strip;
                letterPixels += shot.pixel(x, y) == letters;
            }
        return stripPixels > shot.width() * shot.height() / 2 && letterPixels > 10;
    };
    EXPECT_TRUE(x11test::WaitFor(drawn, "the caption drawn on the screen"));
    EXPECT_GT(stripPixels, shot.width() * shot.height() / 2);
    EXPECT_GT(letterPixels, 10);
    // The buttons stand below the caption, none cut off.
    for (QToolButton* b : bar->findChildren<QToolButton*>()) {
        if (!b->isVisible())
            continue;
        EXPECT_GE(b->y(), caption.height()) << b->objectName().toStdString();
        EXPECT_LE(b->geometry().right(), bar->width()) << b->objectName().toStdString();
    }

    const QPoint grab = caption.center();
    const QPoint before = bar->geometry().topLeft();
    t.Drag(grab, grab + QPoint(90, 70));
    EXPECT_TRUE(x11test::WaitUntil([&] {
        return (bar->geometry().topLeft() - (before + QPoint(90, 70))).manhattanLength() <= 4;
    })) << bar->geometry().x()
        << "," << bar->geometry().y() << " from " << before.x() << "," << before.y();
    EXPECT_TRUE(bar->isFloating());

    const QPoint moved = bar->mapToGlobal(bar->CaptionRect().center());
    ToolBarDrag::MoveTo(moved);
    ToolBarDrag::Xdo({"click", "--repeat", "2", "--delay", "80", "1"});
    ASSERT_TRUE(x11test::WaitUntil([&] { return !bar->isFloating(); }));
    EXPECT_EQ(bar->DockedTo(), t.form->Dock(Qt::TopToolBarArea));
    EXPECT_TRUE(bar->CaptionRect().isEmpty());
    for (QToolButton* b : bar->findChildren<QToolButton*>()) {
        if (b->isVisible()) {
            EXPECT_LT(b->y(), 4) << b->objectName().toStdString();
        }
    }
}

// A floating bar leaves the screen with the program for a capture and comes back where it stood,
// still floating and shown; the capture does not show it.
inline void AFloatingBarLeavesForACaptureAndComesBackWhereItStood(ToolBarDrag& t)
{
    TXToolBar* bar = t.form->ToolBar(TMainToolBar::XToolBar3);
    ASSERT_TRUE(FloatByDoubleClick(bar));
    const QRect before = x11test::FrameGeometry(bar->winId());
    const QRect caption(bar->mapToGlobal(QPoint(0, 0)), bar->CaptionRect().size());
    const QRgb strip = bar->palette().color(QPalette::Active, QPalette::Highlight).rgb();

    t.form->Item(TMainItem::Desktop1)->trigger(); // the default delay
    ASSERT_EQ(t.form->MDIChildCount(), 1);
    const auto* bitmap = dynamic_cast<const TBitmap*>(
        snaptest::NewestImageWindow(*t.form)->Image1->Picture().Graphic());
    ASSERT_NE(bitmap, nullptr);
    int shown = 0;
    for (int y = caption.top(); y <= caption.bottom(); ++y)
        for (int x = caption.left(); x <= caption.right(); ++x)
            shown += bitmap->Image().valid(x, y) && bitmap->Image().pixel(x, y) == strip;
    EXPECT_EQ(shown, 0);

    auto viewable = [&] {
        return x11test::Run("xwininfo", {"-id", QString::number(bar->winId())})
            .contains("IsViewable");
    };
    EXPECT_TRUE(x11test::WaitUntil(viewable));
    EXPECT_TRUE(x11test::WaitUntil([&] { return x11test::FrameGeometry(bar->winId()) == before; }))
        << x11test::FrameGeometry(bar->winId()).x() << ","
        << x11test::FrameGeometry(bar->winId()).y() << " was " << before.x() << "," << before.y();
    EXPECT_TRUE(bar->isFloating());
}

} // namespace toolbartest
