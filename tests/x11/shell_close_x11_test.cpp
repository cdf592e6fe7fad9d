// Alt+F4 under a real window manager: the close request the window manager sends runs every
// image window's question first, and a Cancel at a later one keeps every window.

#include "MainWindowX11Fixture.h"

#include "shell/Main.h"
#include "toolkit/forms/Dialogs.h"

#include <QFile>
#include <QMdiArea>
#include <gtest/gtest.h>

using namespace snap;

namespace {
class CloseX11 : public x11test::TMainWindowTest {};
} // namespace

TEST_F(CloseX11, AltF4WithNoThenCancelKeepsEveryWindowAndWritesNothing)
{
    if (!x11test::HaveTool("xdotool"))
        GTEST_SKIP() << "xdotool is not installed";
    for (int i = 0; i < 3; ++i)
        form->Item(TMainItem::FileNewItem)->trigger();
    ASSERT_TRUE(x11test::WaitFor([&] { return form->Item(TMainItem::ForceClose1)->isEnabled(); },
                                 "Force Close enabled with image windows open"));
    form->Item(TMainItem::ForceClose1)->trigger();
    ASSERT_EQ(form->MDIChildCount(), 3);
    ASSERT_FALSE(form->Item(TMainItem::ForceClose1)->isChecked());
    TMessageSeam::Shown().clear();
    TMessageSeam::Answer(mrNo);
    TMessageSeam::Answer(mrCancel);
    form->activateWindow();
    ASSERT_TRUE(x11test::WaitUntil([&] { return form->isActiveWindow(); }));

    x11test::Run("xdotool", {"key", "alt+F4"});
    ASSERT_TRUE(x11test::WaitUntil([] { return TMessageSeam::Shown().size() >= 2; }, 5000))
        << TMessageSeam::Shown().size() << " questions; visible " << form->isVisible();
    ASSERT_TRUE(x11test::CaughtUp()); // the window manager's close request, and all it did

    EXPECT_EQ(TMessageSeam::Shown().size(), 2);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->MDIChildCount(), 3);
    EXPECT_EQ(qobject_cast<QMdiArea*>(form->centralWidget())->subWindowList().size(), 3);
    EXPECT_FALSE(QFile::exists(folder.path() + "/Snapholme.Ini"));
    TMessageSeam::Shown().clear();
}
