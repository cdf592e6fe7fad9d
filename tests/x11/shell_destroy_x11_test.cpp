// The main window destroyed while the window manager has it shown and active with image windows
// open: hiding it then makes the client area announce the activation it loses, which must not
// reach the main window once its own destructor has run. Under the sanitizer and Debug builds
// such a call aborts the test.

#include "MainWindowX11Fixture.h"

#include <QAction>
#include <QApplication>
#include <gtest/gtest.h>

namespace {
class DestroyX11 : public x11test::TMainWindowTest {};
} // namespace

TEST_F(DestroyX11, WhileShownAndActiveWithImageWindowsOpen)
{
    for (int i = 0; i < 2; ++i)
        form->Item(snap::TMainItem::FileNewItem)->trigger();
    ASSERT_EQ(form->MDIChildCount(), 2);
    form->activateWindow();
    ASSERT_TRUE(x11test::WaitUntil([&] { return form->isActiveWindow(); }));
    form.reset();
    EXPECT_TRUE(x11test::WaitUntil([] { return QApplication::activeWindow() == nullptr; }));
}
