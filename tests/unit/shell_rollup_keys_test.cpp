// Rolling the main window up and down from the keyboard alone: Tab reaches the roll-up button
// in the menu bar, Space presses it, and the caption follows each change.

#include "MainFormFixture.h"

#include "toolkit/components/WinRoll.h"

#include <QAccessible>
#include <QMenuBar>
#include <QTest>

using namespace snap;
using namespace snaptest;

TEST_F(MainFormTest, TabReachesTheRollUpButtonAndSpaceRollsUpAndDown)
{
    auto* button = qobject_cast<QToolButton*>(form->menuBar()->cornerWidget(Qt::TopRightCorner));
    ASSERT_NE(button, nullptr);
    form->activateWindow();
    Pump();
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
    // However many stops come before it, the chain reaches it before it comes round again.
    QWidget* first = nullptr;
    for (int i = 0; i < 200 && !button->hasFocus(); ++i) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form.get(),
                        Qt::Key_Tab);
        if (!first)
            first = QApplication::focusWidget();
        else if (QApplication::focusWidget() == first)
            break;
    }
    ASSERT_TRUE(button->hasFocus()) << "Tab never reached the roll-up button";
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(a11y, nullptr);
    EXPECT_EQ(a11y->text(QAccessible::Name), "Roll up");
    EXPECT_TRUE(a11y->state().focused);

    TWinRoller* roller = form->findChild<TWinRoller*>();
    ASSERT_NE(roller, nullptr);
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_TRUE(roller->Roller());
    EXPECT_EQ(form->windowTitle(), "Capture Desktop: F7  Area: F8  Window: F9  Icon: F10");
    EXPECT_EQ(a11y->text(QAccessible::Name), "Roll down");
    EXPECT_TRUE(button->hasFocus()) << "the focus went with the rolled-away parts";
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_FALSE(roller->Roller());
    EXPECT_EQ(form->windowTitle(), "Snapholme32 Lite");
}
