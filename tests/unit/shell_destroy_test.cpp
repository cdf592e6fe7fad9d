// The main window destroyed while it is still shown and active with image windows open, as a
// parent widget or an embedding program may: hiding it then makes the client area announce the
// activation it loses, which must not reach the main window once its own destructor has run
// (under the sanitizer and Debug builds such a call aborts the test).

#include "MainFormFixture.h"

#include <gtest/gtest.h>

using namespace snap;
using namespace snaptest;

TEST_F(MainFormTest, DestroyedWhileShownAndActiveWithImageWindowsOpen)
{
    Click(TMainItem::FileNewItem);
    Click(TMainItem::FileNewItem);
    ASSERT_EQ(form->MDIChildCount(), 2);
    ASSERT_TRUE(form->isVisible());
    ASSERT_TRUE(form->isActiveWindow());
    form.reset();
    Pump();
    EXPECT_EQ(QApplication::activeWindow(), nullptr);
}
