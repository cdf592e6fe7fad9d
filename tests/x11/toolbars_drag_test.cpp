// Toolbars dragged with the real pointer, and floated and docked by the real keys, under a window
// manager.

#include "ToolBarDragTests.h"

#include "platform/x11/X11WindowManager.h"

#include <QApplication>

using namespace toolbartest;

// Hands the fixture to the shared toolbar drag helpers, with a window manager running. The first
// test asserts that one is present before dragging; the other three call their helper without a
// check of their own here.
TEST_F(ToolBarDrag, DragOutFloatsAndDragOntoTheLeftDocksThere)
{
    ASSERT_TRUE(snap::TX11WindowManager().HasWindowManager()) << "this test needs a window manager";
    DragOutAndBackToTheLeft(*this, *form);
}

TEST_F(ToolBarDrag, DoubleClickFloatsAndARestartKeepsThePlaces)
{
    DoubleClickFloatsAndRestartKeepsThePlaces(*this);
}

TEST_F(ToolBarDrag, AFloatingBarShowsItsCaptionAndMovesByIt)
{
    AFloatingBarShowsItsCaptionAndMovesByIt(*this);
}

TEST_F(ToolBarDrag, AFloatingBarLeavesForACaptureAndComesBackWhereItStood)
{
    AFloatingBarLeavesForACaptureAndComesBackWhereItStood(*this);
}

// The real keys from the X server: Shift+F10 on a focused button of a docked bar opens its menu
// with the command chosen, Return floats the bar; the Menu key on the floating bar docks it back.
TEST_F(ToolBarDrag, TheContextMenuKeysFloatAndDockABar)
{
    TXToolBar* bar = form->ToolBar(TMainToolBar::XToolBar5);
    const int line = bar->DockLine;
    const int pos = bar->DockPos;
    QToolButton* button = nullptr;
    for (auto* b : bar->findChildren<QToolButton*>())
        if (!button && b->isVisible() && b->isEnabled())
            button = b;
    ASSERT_TRUE(button);
    const auto menuUp = [] { return QApplication::activePopupWidget() != nullptr; };

    button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(x11test::WaitUntil([&] { return button->hasFocus(); }));
    Xdo({"key", "shift+F10"});
    ASSERT_TRUE(x11test::WaitUntil(menuUp));
    Xdo({"key", "Return"});
    ASSERT_TRUE(x11test::WaitUntil([&] { return bar->isFloating() && bar->isVisible(); }));
    EXPECT_FALSE(QApplication::activePopupWidget());
    ASSERT_TRUE(x11test::CaughtUp());

    bar->activateWindow();
    ASSERT_TRUE(x11test::WaitUntil([&] { return bar->isActiveWindow(); }));
    button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(x11test::WaitUntil([&] { return button->hasFocus(); }));
    Xdo({"key", "Menu"});
    ASSERT_TRUE(x11test::WaitUntil(menuUp));
    Xdo({"key", "Return"});
    ASSERT_TRUE(x11test::WaitUntil([&] { return !bar->isFloating(); }));
    EXPECT_EQ(bar->DockedTo(), form->Dock(Qt::TopToolBarArea));
    EXPECT_EQ(bar->DockLine, line);
    EXPECT_EQ(bar->DockPos, pos);
    EXPECT_FALSE(QApplication::activePopupWidget());
}
